#include "importer/findings.h"

#include <algorithm>

#include "base/format.h"
#include "importer/markdown_escape.h"
#include "importer/message.h"
#include "importer/plural.h"
#include "importer/result_text.h"
#include "importer/uri.h"

namespace nw::importer {

namespace {

// The tool component that holds a result's rule: an extension when the
// result's rule reference names one, else the driver.
Result<const sarif::ToolComponent*> RuleComponent(const sarif::Run& run, const sarif::Result& result) {
  const sarif::Tool& tool = *run.Tool;
  if (!result.Rule || !result.Rule->ToolComponent) return &*tool.Driver;
  const sarif::ToolComponentReference& ref = *result.Rule->ToolComponent;
  if (ref.Index >= 0) {
    if (static_cast<size_t>(ref.Index) >= tool.Extensions.size()) {
      return Fail(Errorf("rule.toolComponent.index: %d names no entry of tool.extensions (%s)", ref.Index,
                         Counted(static_cast<int64_t>(tool.Extensions.size()), "entry", "entries")));
    }
    return &tool.Extensions[static_cast<size_t>(ref.Index)];
  }
  for (const sarif::ToolComponent& c : tool.Extensions) {
    if (!ref.Name.empty() && c.Name == ref.Name) return &c;
  }
  return &*tool.Driver;
}

// The rule a result names: by index when it gives one, else by id (a
// hierarchical id such as "CA5350/md5" also finds the rule "CA5350").
Result<const sarif::ReportingDescriptor*> FindRule(const sarif::ToolComponent& component, const sarif::Result& result,
                                                   std::string_view ruleId) {
  int64_t index = result.Rule && result.Rule->Index >= 0 ? result.Rule->Index : result.RuleIndex;
  if (index >= 0) {
    if (static_cast<size_t>(index) >= component.Rules.size()) {
      return Fail(Errorf("ruleIndex: %d names no rule of %s (%s)", index, component.Name,
                         Counted(static_cast<int64_t>(component.Rules.size()), "rule", "rules")));
    }
    return &component.Rules[static_cast<size_t>(index)];
  }
  if (ruleId.empty()) return nullptr;
  for (const sarif::ReportingDescriptor& r : component.Rules) {
    if (r.Id == ruleId) return &r;
  }
  for (const sarif::ReportingDescriptor& r : component.Rules) {
    if (!r.Id.empty() && ruleId.starts_with(r.Id) && ruleId.size() > r.Id.size() && ruleId[r.Id.size()] == '/') {
      return &r;
    }
  }
  return nullptr;
}

// The level of a "fail" result that gives none: the run's override for its
// rule, else the rule's default, else "warning".
std::string ConfiguredLevel(const sarif::Run& run, const sarif::ReportingDescriptor* rule, std::string_view ruleId) {
  for (const sarif::Invocation& inv : run.Invocations) {
    for (const sarif::ConfigurationOverride& o : inv.RuleConfigurationOverrides) {
      // An override without a level has nothing to say here, so the search goes on to the next
      // one.
      if (o.Configuration.Level.empty()) continue;
      // Compares addresses, not positions: the override's index counts in the driver's rules, and
      // an extension's rule at the same position must not match.
      bool byIndex = rule != nullptr && o.Rule.Index >= 0 && !run.Tool->Driver->Rules.empty() &&
                     static_cast<size_t>(o.Rule.Index) < run.Tool->Driver->Rules.size() &&
                     &run.Tool->Driver->Rules[static_cast<size_t>(o.Rule.Index)] == rule;
      bool byId = !o.Rule.Id.empty() && o.Rule.Id == ruleId;
      if (byIndex || byId) return o.Configuration.Level;
    }
  }
  if (rule != nullptr && !rule->DefaultConfiguration.Level.empty()) return rule->DefaultConfiguration.Level;
  return "warning";
}

// The message's plain text and Markdown, arguments filled in (into the
// Markdown as escaped text: they are plain strings).
MessageTexts Filled(const std::string& text, const std::optional<std::string>& markdown,
                    const std::vector<std::string>& arguments) {
  MessageTexts out{FillArguments(text, arguments), std::nullopt};
  if (markdown) {
    std::vector<std::string> escaped;
    for (const std::string& a : arguments) escaped.push_back(EscapeMarkdown(a, MarkdownPlace::kBlock));
    out.markdown = FillArguments(*markdown, escaped);
  }
  return out;
}

Result<MessageTexts> MessageText(const sarif::Result& result, const sarif::ReportingDescriptor* rule,
                                 const sarif::ToolComponent& component, const sarif::ToolComponent& driver) {
  const sarif::Message& m = *result.Message;
  if (m.Text) return Filled(*m.Text, m.Markdown, m.Arguments);
  if (rule != nullptr) {
    if (auto it = rule->MessageStrings.find(m.Id); it != rule->MessageStrings.end()) {
      return Filled(it->second.Text, it->second.Markdown, m.Arguments);
    }
  }
  for (const sarif::ToolComponent* c : {&component, &driver}) {
    if (auto it = c->GlobalMessageStrings.find(m.Id); it != c->GlobalMessageStrings.end()) {
      return Filled(it->second.Text, it->second.Markdown, m.Arguments);
    }
  }
  return Fail(
      Errorf("message.id: %q is in neither the rule's messageStrings nor the tool's globalMessageStrings", m.Id));
}

// A location in a table cell; the adapter doubles a backslash before a
// pipe, which a code span would show.
std::string CellCodeSpan(std::string_view text) {
  if (text.find("\\|") == std::string_view::npos) return CodeSpan(text);
  return EscapeMarkdown(text, MarkdownPlace::kTableCell);
}

bool Suppressed(const sarif::Result& result) {
  if (result.BaselineState == "absent") return true;
  // all_of is true for an empty list, so without this line a result with no suppressions would
  // count as suppressed.
  if (result.Suppressions.empty()) return false;
  // Suppressed when every suppression stands; one under review or rejected
  // leaves the result open.
  return std::all_of(result.Suppressions.begin(), result.Suppressions.end(),
                     [](const sarif::Suppression& s) { return s.Status.empty() || s.Status == "accepted"; });
}

// The last line a region covers, from `startLine` on: its endLine, or the
// line before when the region ends before that line's first character. A
// region given by offsets covers its first line only.
int64_t RegionLastLine(const sarif::Region& region, int64_t startLine) {
  if (!region.StartLine || !region.EndLine || *region.EndLine <= startLine) return startLine;
  return region.EndColumn && *region.EndColumn <= 1 ? *region.EndLine - 1 : *region.EndLine;
}

}  // namespace

FindingCollector::FindingCollector(CollectOptions options)
    : options_(std::move(options)), sources_(options_.checkoutRoot) {}

Status FindingCollector::Add(const sarif::Log& log, std::string_view name) {
  ruleHelp_.clear();
  for (size_t r = 0; r < log.Runs.size(); ++r) {
    const sarif::Run& run = log.Runs[r];
    for (size_t i = 0; i < run.Results.size(); ++i) {
      const std::string at = Sprintf("runs[%d].results[%d]", r, i);
      if (auto st = AddResult(run, run.Results[i]); !st) {
        return Fail(Errorf("%s: %s.%s", name, at, st.error().Text()));
      }
    }
  }
  return {};
}

Status FindingCollector::AddResult(const sarif::Run& run, const sarif::Result& result) {
  ++counts_.results;
  const sarif::ToolComponent& driver = *run.Tool->Driver;
  const std::string& tool = driver.Name;
  const std::string& kind = result.Kind;
  if (kind == "pass" || kind == "notApplicable" || kind == "informational" || Suppressed(result)) {
    ++counts_.suppressed;
    return {};
  }

  auto component = RuleComponent(run, result);
  if (!component) return Fail(component.error());
  std::string ruleId = result.RuleId.empty() && result.Rule ? result.Rule->Id : result.RuleId;
  auto rule = FindRule(**component, result, ruleId);
  if (!rule) return Fail(rule.error());
  if (ruleId.empty() && *rule != nullptr) ruleId = (*rule)->Id;

  std::string levelText = result.Level;
  if (levelText.empty()) {
    levelText = kind.empty() || kind == "fail" ? ConfiguredLevel(run, *rule, ruleId) : "none";
  }
  Level level = ParseLevel(levelText).value_or(Level::kWarning);
  if (level == Level::kNone || level < options_.minLevel) {
    ++counts_.belowLevel;
    return {};
  }

  auto message = MessageText(result, *rule, **component, driver);
  if (!message) return Fail(message.error());
  const ResultTextContext textContext{&run, blobBase_, options_.scanRoot, &sources_};
  const LocationLink link = RelatedLocationLinks(result, textContext);

  // The first location that names an artifact; a result normally has one.
  std::optional<std::string> path;
  std::string where;
  const sarif::PhysicalLocation* physical = nullptr;
  for (size_t l = 0; l < result.Locations.size(); ++l) {
    const auto& pl = result.Locations[l].PhysicalLocation;
    if (!pl || !pl->ArtifactLocation) continue;
    auto uri = JoinedURI(*pl->ArtifactLocation, run);
    if (!uri) {
      return Fail(Errorf("locations[%d].physicalLocation.artifactLocation: %s", l, uri.error().Text()));
    }
    physical = &*pl;
    path = RepoRelativePath(*uri, options_.scanRoot);
    where = path ? *path : *uri;
    break;
  }

  // The one place that decides which lines the comment covers.
  std::optional<int64_t> startLine;
  if (path && physical->Region) startLine = RegionStartLine(*physical->Region, *path, textContext);
  FindingRecord record{.uid = "",
                       .tool = tool,
                       .ruleId = ruleId,
                       .ruleTitle = RuleTitle(*rule),
                       .level = level,
                       .file = path.value_or(""),
                       .line = startLine.value_or(0),
                       .endLine = 0,
                       .message = message->plain};
  if (!startLine) {
    std::string text = MessageMarkdown(*message, link, MarkdownPlace::kTableCell);
    if (!where.empty()) text = CellCodeSpan(where) + ": " + text;
    if (!result.Fixes.empty()) text += " " + SingleLine(FixesMarkdown(result.Fixes, {}, FixContextOf(textContext)));
    // A place outside the repository has no file to annotate; the text names it.
    if (!path && !where.empty()) record.message = where + ": " + record.message;
    if (AddRow(tool,
               {EscapeMarkdown(ruleId, MarkdownPlace::kTableCell), std::string(LevelName(level)), std::move(text)})) {
      rowRecords_.push_back(std::move(record));
    }
    return {};
  }
  const CommentSpan span{*path, *startLine, RegionLastLine(*physical->Region, *startLine)};
  record.endLine = span.line;

  // The identity and the comment's line stay the first line: a finding that
  // spans several keeps the UID and the thread it always had. The UID waits
  // until every result is in: results that share an identity are told apart
  // by what each has, not by which came first.
  const int64_t line = span.startLine;
  IdentityParts id{tool, ruleId, *path, line, result.Fingerprints, result.PartialFingerprints, std::nullopt};
  if (physical->Region->Snippet) {
    const std::string& snippet = physical->Region->Snippet->Text;
    id.lineText.emplace(snippet.substr(0, snippet.find('\n')));
  }

  notewright::NotewrightIssue issue;
  issue.From = tool;
  issue.CommentType = "string";
  issue.File = span.path;
  issue.LineNumber = span.startLine;
  if (span.line > span.startLine) issue.EndLineNumber = span.line;
  const std::string shown = MessageMarkdown(*message, link, MarkdownPlace::kBlock);
  auto help = ruleHelp_.find(*rule);
  if (help == ruleHelp_.end()) help = ruleHelp_.emplace(*rule, RuleHelp(*rule)).first;
  issue.Comment =
      ReviewCommentText({ruleId, std::string(LevelName(level)), shown,
                         message->markdown.has_value() && !OpensWithParagraph(shown), (*rule) ? (*rule)->HelpUri : "",
                         RuleTitle(*rule), help->second, FixesMarkdown(result.Fixes, span, FixContextOf(textContext))});
  identities_.push_back({std::move(id), TextHash(issue.Comment)});
  comments_.push_back(std::move(issue));
  commentRecords_.push_back(std::move(record));
  ++counts_.comments;
  return {};
}

bool FindingCollector::AddRow(const std::string& tool, std::vector<std::string> row) {
  auto it = std::find_if(tables_.begin(), tables_.end(), [&](const Table& t) { return t.tool == tool; });
  if (it == tables_.end()) it = tables_.insert(tables_.end(), Table{tool, {}});
  // Two equal rows would share one identity in the table comment.
  if (std::find(it->rows.begin(), it->rows.end(), row) != it->rows.end()) return false;
  it->rows.push_back(std::move(row));
  ++counts_.tableRows;
  return true;
}

std::vector<FindingRecord> FindingCollector::Records(const std::vector<notewright::NotewrightIssue>& findings) const {
  std::vector<FindingRecord> out = commentRecords_;
  for (size_t i = 0; i < out.size() && i < findings.size(); ++i) out[i].uid = findings[i].UID;
  out.insert(out.end(), rowRecords_.begin(), rowRecords_.end());
  return out;
}

std::vector<notewright::NotewrightIssue> FindingCollector::Findings() const {
  std::vector<notewright::NotewrightIssue> out = comments_;
  std::vector<std::string> uids = AssignUIDs(identities_, options_.checkoutRoot);
  for (size_t i = 0; i < out.size(); ++i) out[i].UID = std::move(uids[i]);
  for (const Table& t : tables_) {
    notewright::NotewrightIssue issue;
    issue.UID = t.tool + ":results-without-a-line";
    issue.From = t.tool;
    issue.CommentType = "table";
    notewright::CommentTable table;
    table.Description =
        Sprintf("%s results without a file and line in this repository", EscapeMarkdown(t.tool, MarkdownPlace::kBlock));
    table.Heads = {"Rule", "Level", "Message"};
    for (const auto& row : t.rows) table.Records.push_back(notewright::Record{row, false});
    issue.CommentTable = std::move(table);
    out.push_back(std::move(issue));
  }
  return out;
}

}  // namespace nw::importer
