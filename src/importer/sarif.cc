/*
 * Turns SARIF JSON into the record structs and refuses a log that lacks what later steps depend
 * on. Each Descriptor() is a table tying struct members to JSON keys, built on its first call,
 * kept until the program ends and returned by reference. ReadLog and ParseLog get their text from
 * different places and then take the same path: decode into a Log, then run CheckLog over the
 * filled structs. A log that fails either step is not handed out, only the error. Rule indexes,
 * message ids and base URIs are kept as written and not resolved here.
 */
#include "importer/sarif.h"

#include "base/format.h"
#include "base/json_reader.h"
#include "base/platform.h"

namespace nw::importer::sarif {

// Text is a plain string, so a missing "text" and an empty one look alike. Message::Text is
// optional instead, because FirstFault has to test whether it is there.
const RecordDescriptor& MultiformatMessageString::Descriptor() {
  // Initialization of a function-local static is thread-safe, so first calls from several threads
  // still build one table. Field takes the member's name, the pointer to it and the JSON key; a
  // member added to the struct without a Field line here is not filled from the log.
  static const RecordDescriptor d = RecordBuilder<MultiformatMessageString>("multiformatMessageString")
                                        .Field("Text", &MultiformatMessageString::Text, "text")
                                        .Field("Markdown", &MultiformatMessageString::Markdown, "markdown")
                                        .Build();
  return d;
}

const RecordDescriptor& ReportingConfiguration::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<ReportingConfiguration>("reportingConfiguration")
                                        .Field("Level", &ReportingConfiguration::Level, "level")
                                        .Build();
  return d;
}

// Message::Id is a key into MessageStrings when a result gives no text of its own.
// DefaultConfiguration is not optional, so a rule without one carries an empty Level, which
// IsLevel accepts.
const RecordDescriptor& ReportingDescriptor::Descriptor() {
  using R = ReportingDescriptor;
  static const RecordDescriptor d = RecordBuilder<R>("reportingDescriptor")
                                        .Field("Id", &R::Id, "id")
                                        .Field("Name", &R::Name, "name")
                                        .Field("ShortDescription", &R::ShortDescription, "shortDescription")
                                        .Field("HelpUri", &R::HelpUri, "helpUri")
                                        .Field("Help", &R::Help, "help")
                                        .Field("MessageStrings", &R::MessageStrings, "messageStrings")
                                        .Field("DefaultConfiguration", &R::DefaultConfiguration, "defaultConfiguration")
                                        .Build();
  return d;
}

// Index counts into Tool::Extensions from 0, so 0 is a real position and -1 has to stand for
// absent.
const RecordDescriptor& ToolComponentReference::Descriptor() {
  using R = ToolComponentReference;
  static const RecordDescriptor d = RecordBuilder<R>("toolComponentReference")
                                        .Field("Name", &R::Name, "name")
                                        .Field("Index", &R::Index, "index")
                                        .Build();
  return d;
}

// Without a ToolComponent the reference means a rule of the driver; with one, Index counts in the
// rules of the component it names.
const RecordDescriptor& ReportingDescriptorReference::Descriptor() {
  using R = ReportingDescriptorReference;
  static const RecordDescriptor d = RecordBuilder<R>("reportingDescriptorReference")
                                        .Field("Id", &R::Id, "id")
                                        .Field("Index", &R::Index, "index")
                                        .Field("ToolComponent", &R::ToolComponent, "toolComponent")
                                        .Build();
  return d;
}

// The order of Rules carries meaning, since results and references point at rules by position:
// ruleIndex 2 is Rules[2]. Sorting or filtering the vector would break those references.
const RecordDescriptor& ToolComponent::Descriptor() {
  using R = ToolComponent;
  static const RecordDescriptor d = RecordBuilder<R>("toolComponent")
                                        .Field("Name", &R::Name, "name")
                                        .Field("Rules", &R::Rules, "rules")
                                        .Field("GlobalMessageStrings", &R::GlobalMessageStrings, "globalMessageStrings")
                                        .Build();
  return d;
}

// Driver is optional so that FirstFault can report a missing driver separately from a driver
// without a name.
const RecordDescriptor& Tool::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Tool>("tool")
                                        .Field("Driver", &Tool::Driver, "driver")
                                        .Field("Extensions", &Tool::Extensions, "extensions")
                                        .Build();
  return d;
}

// A relative Uri is resolved through the run's OriginalUriBaseIds: "src/a.c" with base id
// "SRCROOT" starts from the entry "SRCROOT". Uri is optional because a location may give only
// Index, a position in the run's Artifacts.
const RecordDescriptor& ArtifactLocation::Descriptor() {
  using R = ArtifactLocation;
  static const RecordDescriptor d = RecordBuilder<R>("artifactLocation")
                                        .Field("Uri", &R::Uri, "uri")
                                        .Field("UriBaseId", &R::UriBaseId, "uriBaseId")
                                        .Field("Index", &R::Index, "index")
                                        .Build();
  return d;
}

const RecordDescriptor& ArtifactContent::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<ArtifactContent>("artifactContent").Field("Text", &ArtifactContent::Text, "text").Build();
  return d;
}

// A region may be given by lines and columns or by offsets, so code that needs a line must test
// StartLine first. EndColumn is exclusive: StartColumn 5 with EndColumn 8 covers columns 5, 6 and
// 7. Offsets start at 0, which is why their absent value is -1.
const RecordDescriptor& Region::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Region>("region")
                                        .Field("StartLine", &Region::StartLine, "startLine")
                                        .Field("StartColumn", &Region::StartColumn, "startColumn")
                                        .Field("EndLine", &Region::EndLine, "endLine")
                                        .Field("EndColumn", &Region::EndColumn, "endColumn")
                                        .Field("CharOffset", &Region::CharOffset, "charOffset")
                                        .Field("CharLength", &Region::CharLength, "charLength")
                                        .Field("ByteOffset", &Region::ByteOffset, "byteOffset")
                                        .Field("ByteLength", &Region::ByteLength, "byteLength")
                                        .Field("Snippet", &Region::Snippet, "snippet")
                                        .Build();
  return d;
}

const RecordDescriptor& PhysicalLocation::Descriptor() {
  using R = PhysicalLocation;
  static const RecordDescriptor d = RecordBuilder<R>("physicalLocation")
                                        .Field("ArtifactLocation", &R::ArtifactLocation, "artifactLocation")
                                        .Field("Region", &R::Region, "region")
                                        .Build();
  return d;
}

const RecordDescriptor& Location::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Location>("location")
                                        .Field("Id", &Location::Id, "id")
                                        .Field("PhysicalLocation", &Location::PhysicalLocation, "physicalLocation")
                                        .Build();
  return d;
}

// A message carries its own Text, or an Id that names a string in the rule's or the component's
// message strings, whose placeholders Arguments fill. With the string "{0} is unused" and
// Arguments ["x"], the text is "x is unused".
const RecordDescriptor& Message::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Message>("message")
                                        .Field("Text", &Message::Text, "text")
                                        .Field("Markdown", &Message::Markdown, "markdown")
                                        .Field("Id", &Message::Id, "id")
                                        .Field("Arguments", &Message::Arguments, "arguments")
                                        .Build();
  return d;
}

const RecordDescriptor& Suppression::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<Suppression>("suppression").Field("Status", &Suppression::Status, "status").Build();
  return d;
}

// DeletedRegion is not optional, so a replacement without one holds a Region with its members at
// their defaults. A region of no length makes a pure insertion: StartColumn 5 and EndColumn 5 on
// one line delete nothing and put the new text before column 5.
const RecordDescriptor& Replacement::Descriptor() {
  using R = Replacement;
  static const RecordDescriptor d = RecordBuilder<R>("replacement")
                                        .Field("DeletedRegion", &R::DeletedRegion, "deletedRegion")
                                        .Field("InsertedContent", &R::InsertedContent, "insertedContent")
                                        .Build();
  return d;
}

const RecordDescriptor& ArtifactChange::Descriptor() {
  using R = ArtifactChange;
  static const RecordDescriptor d = RecordBuilder<R>("artifactChange")
                                        .Field("ArtifactLocation", &R::ArtifactLocation, "artifactLocation")
                                        .Field("Replacements", &R::Replacements, "replacements")
                                        .Build();
  return d;
}

const RecordDescriptor& Fix::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Fix>("fix")
                                        .Field("Description", &Fix::Description, "description")
                                        .Field("ArtifactChanges", &Fix::ArtifactChanges, "artifactChanges")
                                        .Build();
  return d;
}

// A result can name its rule by RuleId, by RuleIndex or through Rule, and nothing here checks that
// they agree. An empty Level is valid and leaves the level to the configuration of the rule, so it
// must not be read as "none".
const RecordDescriptor& Result::Descriptor() {
  using R = Result;
  static const RecordDescriptor d = RecordBuilder<R>("result")
                                        .Field("RuleId", &R::RuleId, "ruleId")
                                        .Field("RuleIndex", &R::RuleIndex, "ruleIndex")
                                        .Field("Rule", &R::Rule, "rule")
                                        .Field("Kind", &R::Kind, "kind")
                                        .Field("Level", &R::Level, "level")
                                        .Field("Message", &R::Message, "message")
                                        .Field("Locations", &R::Locations, "locations")
                                        .Field("RelatedLocations", &R::RelatedLocations, "relatedLocations")
                                        .Field("Fixes", &R::Fixes, "fixes")
                                        .Field("PartialFingerprints", &R::PartialFingerprints, "partialFingerprints")
                                        .Field("Fingerprints", &R::Fingerprints, "fingerprints")
                                        .Field("Suppressions", &R::Suppressions, "suppressions")
                                        .Field("BaselineState", &R::BaselineState, "baselineState")
                                        .Build();
  return d;
}

const RecordDescriptor& Artifact::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<Artifact>("artifact").Field("Location", &Artifact::Location, "location").Build();
  return d;
}

// Here the JSON key differs from the member by more than its first letter's case: Rule is read
// from "descriptor". Renaming the key to match the member would leave Rule at its defaults.
const RecordDescriptor& ConfigurationOverride::Descriptor() {
  using R = ConfigurationOverride;
  static const RecordDescriptor d = RecordBuilder<R>("configurationOverride")
                                        .Field("Rule", &R::Rule, "descriptor")
                                        .Field("Configuration", &R::Configuration, "configuration")
                                        .Build();
  return d;
}

const RecordDescriptor& Invocation::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<Invocation>("invocation")
          .Field("RuleConfigurationOverrides", &Invocation::RuleConfigurationOverrides, "ruleConfigurationOverrides")
          .Build();
  return d;
}

// ColumnKind sets the unit for the columns of the run's regions. After one character outside the
// Basic Multilingual Plane, the next one is at column 3 in UTF-16 code units but at column 2 in
// code points. An entry of OriginalUriBaseIds is itself an ArtifactLocation and may name a further
// base.
const RecordDescriptor& Run::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Run>("run")
                                        .Field("Tool", &Run::Tool, "tool")
                                        .Field("ColumnKind", &Run::ColumnKind, "columnKind")
                                        .Field("Artifacts", &Run::Artifacts, "artifacts")
                                        .Field("OriginalUriBaseIds", &Run::OriginalUriBaseIds, "originalUriBaseIds")
                                        .Field("Invocations", &Run::Invocations, "invocations")
                                        .Field("Results", &Run::Results, "results")
                                        .Build();
  return d;
}

// Version is optional so that a log without one gets a different error from a log with an
// unsupported one.
const RecordDescriptor& Log::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Log>("sarifLog")
                                        .Field("Version", &Log::Version, "version")
                                        .Field("Runs", &Log::Runs, "runs")
                                        .Build();
  return d;
}

namespace {

// Empty counts as a level because that is how an absent one is stored. The comparison is exact, so
// "Warning" is refused.
bool IsLevel(std::string_view level) {
  return level.empty() || level == "none" || level == "note" || level == "warning" || level == "error";
}

// The checks a comment depends on, beyond what the reader checks by kind.
// Returns the JSON path and the fault of the first problem found.
std::optional<std::pair<std::string, std::string>> FirstFault(const Log& log) {
  using Fault = std::pair<std::string, std::string>;
  // The version is tested first because the checks below assume the layout of 2.1.0; a log of
  // another version would otherwise be reported for some member instead.
  if (!log.Version) return Fault{"version", "missing; a SARIF log names its version"};
  if (*log.Version != "2.1.0") {
    return Fault{"version", Sprintf("%q is not supported; this program reads SARIF 2.1.0", *log.Version)};
  }
  // Runs are checked in order, and within a run the results come before the rules, which decides
  // the fault reported when there are several. A log without runs, or a run without results,
  // passes.
  for (size_t r = 0; r < log.Runs.size(); ++r) {
    const Run& run = log.Runs[r];
    const std::string at = Sprintf("runs[%d]", r);
    // These returns must stay ahead of the rest of the loop body, which dereferences Tool and
    // Driver without testing them again.
    if (!run.Tool) return Fault{at + ".tool", "missing"};
    if (!run.Tool->Driver) return Fault{at + ".tool.driver", "missing"};
    if (run.Tool->Driver->Name.empty()) return Fault{at + ".tool.driver.name", "missing or empty"};
    for (size_t i = 0; i < run.Results.size(); ++i) {
      const Result& res = run.Results[i];
      const std::string rat = Sprintf("%s.results[%d]", at, i);
      if (!res.Message) return Fault{rat + ".message", "missing"};
      // A text that is present but empty passes; an empty Id counts as none.
      if (!res.Message->Text && res.Message->Id.empty()) {
        return Fault{rat + ".message", "a message needs \"text\" or \"id\""};
      }
      if (!IsLevel(res.Level)) return Fault{rat + ".level", Sprintf("%q is not a level", res.Level)};
      // -1 is the stored form of no index, so a log may also write it out. No upper bound is
      // tested: with two rules, 7 passes, and code that indexes by it needs its own range check.
      if (res.RuleIndex < -1) return Fault{rat + ".ruleIndex", Sprintf("%d is below -1", res.RuleIndex)};
      for (size_t l = 0; l < res.Locations.size(); ++l) {
        const auto& pl = res.Locations[l].PhysicalLocation;
        // Location, region and line may each be absent, and then there is nothing to check. Lines
        // count from 1, so a startLine of 0 is a fault.
        if (pl && pl->Region && pl->Region->StartLine && *pl->Region->StartLine < 1) {
          return Fault{Sprintf("%s.locations[%d].physicalLocation.region.startLine", rat, l),
                       Sprintf("%d is not a line number", *pl->Region->StartLine)};
        }
      }
    }
    const auto& rules = run.Tool->Driver->Rules;
    for (size_t i = 0; i < rules.size(); ++i) {
      // A rule without a default configuration has an empty level here and passes.
      const std::string& level = rules[i].DefaultConfiguration.Level;
      if (!IsLevel(level)) {
        return Fault{Sprintf("%s.tool.driver.rules[%d].defaultConfiguration.level", at, i),
                     Sprintf("%q is not a level", level)};
      }
    }
  }
  return std::nullopt;
}

// Puts `name` before the JSON path and the fault, so callers must not add it again.
Status CheckLog(const Log& log, std::string_view name) {
  if (auto fault = FirstFault(log)) return Fail(Errorf("%s: %s: %s", name, fault->first, fault->second));
  return {};
}

}  // namespace

// Written nw::Result because plain Result in this namespace is the SARIF struct.
nw::Result<Log> ReadLog(const std::string& path) {
  // A read error names the file already.
  auto file = platform::ReadRegularFile(path, kMaxLogBytes, kJSONFileSpare);
  if (!file) return Fail(file.error());
  Log log;
  // Decoder errors do not carry the path yet, so it is added here; those of CheckLog below already
  // do and are passed on unchanged.
  if (auto st = DecodeJSONFileText(*file, log); !st) return Fail(Errorf("%s: %s", path, st.error().Text()));
  if (auto st = CheckLog(log, path); !st) return Fail(st.error());
  return log;
}

// kMaxLogBytes is not applied here; the size of the text is up to the caller.
nw::Result<Log> ParseLog(std::string_view text, std::string_view name) {
  Log log;
  if (auto st = DecodeJSON(text, log); !st) return Fail(Errorf("%s: %s", name, st.error().Text()));
  if (auto st = CheckLog(log, name); !st) return Fail(st.error());
  return log;
}

}  // namespace nw::importer::sarif
