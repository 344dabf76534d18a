// Real scanners' SARIF, turned into findings and posted bodies exactly as the
// adapter writes them, then rendered with GitHub's Markdown library: what a
// reader sees must be what the scanner said, and a suggestion must turn the
// file into what the scanner's fix makes of it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>

#include "base/platform.h"
#include "importer/findings.h"
#include "importer/gfm_reader_testing.h"
#include "importer/message.h"
#include "importer/sarif.h"
#include "notewright/comment_body.h"
#include "notewright/comment_header.h"

namespace nw::importer {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LinkTargets;
using testing::ReaderText;
using testing::RenderComment;
using testing::SuggestionBlocks;
using testing::TableCells;

constexpr std::string_view kBlobBase = "https://github.com/acme/widgets/blob/0123abc";

std::string TestData(std::string_view name) {
  const char* src = std::getenv("NW_SOURCE_DIR");
  return std::string(src ? src : ".") + "/src/importer/testdata/" + std::string(name);
}

// A tool's test data: its folder, SARIF file, and where it ran.
struct Tool {
  std::string dir;
  std::string sarif;
  std::string scanRoot;
};

std::vector<notewright::NotewrightIssue> Collect(const Tool& t, const sarif::Log& log) {
  FindingCollector c({Level::kNote, TestData(t.dir + "/sample"), t.scanRoot});
  c.LinkLocationsTo(std::string(kBlobBase));
  EXPECT_TRUE(c.Add(log, t.sarif));
  return c.Findings();
}

// The body the adapter posts for a finding, rendered.
std::string RenderedBody(const notewright::NotewrightIssue& f) {
  const std::string header = notewright::commentHeader(f.From, f.UID);
  if (f.CommentType == "string") return RenderComment(notewright::renderReviewComment(header, f.Comment));
  return RenderComment(notewright::renderTableComment(header, *f.CommentTable)->body);
}

std::vector<std::string> Lines(std::string_view text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) nl = text.size();
    out.emplace_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return out;
}

// The file after a fix, computed on its own: offsets and columns of these
// ASCII samples are bytes; replacements are applied from the last one back.
std::string Applied(std::string text, const sarif::Fix& fix) {
  std::vector<std::pair<size_t, size_t>> ranges;
  std::vector<std::string> inserted;
  const std::vector<std::string> lines = Lines(text);
  auto lineStart = [&](int64_t n) {
    size_t at = 0;
    for (int64_t i = 1; i < n; ++i) at += lines[static_cast<size_t>(i - 1)].size() + 1;
    return at;
  };
  for (const sarif::Replacement& r : fix.ArtifactChanges.at(0).Replacements) {
    const sarif::Region& d = r.DeletedRegion;
    size_t b, e;
    if (d.StartLine) {
      b = lineStart(*d.StartLine) + static_cast<size_t>(d.StartColumn.value_or(1) - 1);
      const int64_t last = d.EndLine.value_or(*d.StartLine);
      e = d.EndColumn ? lineStart(last) + static_cast<size_t>(*d.EndColumn - 1)
                      : lineStart(last) + lines[static_cast<size_t>(last - 1)].size();
    } else {
      b = static_cast<size_t>(d.CharOffset);
      e = b + static_cast<size_t>(d.CharLength.value_or(0));
    }
    ranges.emplace_back(b, e);
    inserted.push_back(r.InsertedContent ? r.InsertedContent->Text : "");
  }
  for (size_t i = ranges.size(); i-- > 0;)
    text.replace(ranges[i].first, ranges[i].second - ranges[i].first, inserted[i]);
  return text;
}

// Every review comment shows its result's message (`shown` names the
// characters when they are not the plain text itself), its level and rule;
// a fix becomes a suggestion that gives the file the fix makes.
void CheckTool(const Tool& t, const std::map<std::string, std::string>& shown = {}) {
  SCOPED_TRACE(t.sarif);
  auto log = sarif::ReadLog(TestData(t.dir + "/" + t.sarif));
  ASSERT_TRUE(log) << log.error().Text();
  const sarif::Run& run = log->Runs.at(0);
  std::vector<const sarif::Result*> placed;
  for (const sarif::Result& r : run.Results) {
    if (r.Suppressions.empty() && !r.Locations.empty()) placed.push_back(&r);
  }
  std::vector<notewright::NotewrightIssue> findings = Collect(t, *log);
  findings.erase(
      std::remove_if(findings.begin(), findings.end(), [](const auto& f) { return f.CommentType != "string"; }),
      findings.end());
  ASSERT_EQ(findings.size(), placed.size());
  for (size_t i = 0; i < findings.size(); ++i) {
    const sarif::Result& r = *placed[i];
    const std::string& text = *r.Message->Text;
    const std::string html = RenderedBody(findings[i]);
    std::string level = r.Level.empty() ? "warning" : r.Level;
    level[0] = static_cast<char>(level[0] - 'a' + 'A');
    std::string want = "Automated PR Comment From " + run.Tool->Driver->Name + "\n\n" + level + ": " +
                       (shown.contains(text) ? shown.at(text) : text);
    const std::string got = ReaderText(html);
    ASSERT_TRUE(got.starts_with(want + "\n\n")) << "got:  " << got << "\nwant: " << want << "\n" << findings[i].Comment;
    EXPECT_TRUE(got.ends_with("Rule: " + r.RuleId) ||
                got.find("Rule: " + r.RuleId + " \xE2\x80\x94 ") != std::string::npos)
        << got;
    if (r.Fixes.size() != 1) continue;
    std::vector<std::string> blocks = SuggestionBlocks(html);
    ASSERT_EQ(blocks.size(), 1u) << findings[i].Comment;
    auto before = platform::ReadFile(TestData(t.dir + "/sample/" + findings[i].File));
    ASSERT_TRUE(before);
    // The suggestion in place of the commented line gives the fixed file.
    std::vector<std::string> lines = Lines(*before);
    const auto at = static_cast<size_t>(findings[i].LineNumber - 1);
    std::vector<std::string> suggested = Lines(blocks[0]);
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), suggested.begin(), suggested.end());
    EXPECT_EQ(lines, Lines(Applied(*before, r.Fixes[0]))) << blocks[0];
  }
}

TEST(RenderedTest, HtmlHintMessagesShowTheirTags) {
  CheckTool({"htmlhint", "htmlhint.sarif", "/tmp/notewright-htmlhint-sample"});
}

TEST(RenderedTest, MarkdownlintContextsShowTheirMarkdown) {
  CheckTool({"markdownlint", "markdownlint.sarif", "/tmp/notewright-markdownlint-sample"});
  // The rules' ids are opaque: their short descriptions follow.
  auto log = sarif::ReadLog(TestData("markdownlint/markdownlint.sarif"));
  ASSERT_TRUE(log);
  auto findings = Collect({"markdownlint", "markdownlint.sarif", "/tmp/notewright-markdownlint-sample"}, *log);
  EXPECT_THAT(
      ReaderText(RenderedBody(findings.at(1))),
      ::testing::EndsWith("Rule: MD001 \xE2\x80\x94 Heading levels should only increment by one level at a time"));
}

TEST(RenderedTest, ClangDiagnosticsKeepTheirStars) {
  CheckTool({"clang", "clang.sarif", "/tmp/notewright-clang-sample"});
}

TEST(RenderedTest, ESLintMessagesAreUnchanged) {
  CheckTool({"eslint", "eslint.sarif", "/tmp/notewright-eslint-sample"});
}

TEST(RenderedTest, JscpdLinksTheOtherCopyOnTheScannedCommit) {
  const Tool t{"jscpd", "jscpd.sarif", "/tmp/notewright-jscpd-sample"};
  CheckTool(t, {{"Duplicated code block (75 tokens), duplicated at [order_total.js:2](0)",
                 "Duplicated code block (75 tokens), duplicated at order_total.js:2"}});
  auto log = sarif::ReadLog(TestData("jscpd/jscpd.sarif"));
  ASSERT_TRUE(log);
  EXPECT_THAT(LinkTargets(RenderedBody(Collect(t, *log).at(0))),
              ElementsAre(std::string(kBlobBase) + "/src/order_total.js#L2", "https://github.com/kucherenko/jscpd/"));
}

TEST(RenderedTest, ClangTidyFixesBecomeSuggestions) {
  // The converter gives character offsets only: the lines come from the
  // checkout's text.
  const Tool t{"clang-tidy", "clang-tidy.sarif", "/tmp/notewright-clang-tidy-sample"};
  CheckTool(t);
  auto log = sarif::ReadLog(TestData("clang-tidy/clang-tidy.sarif"));
  ASSERT_TRUE(log);
  std::vector<std::vector<std::string>> blocks;
  for (const auto& f : Collect(t, *log)) blocks.push_back(SuggestionBlocks(RenderedBody(f)));
  EXPECT_THAT(
      blocks,
      ElementsAre(ElementsAre("  for (auto it = units.begin(); it != units.end(); ++it) total += *it;\n"),
                  ElementsAre("  for (std::vector<int>::const_iterator it = units.begin(); it != "
                              "units.end(); ++it) { total += *it;\n}\n"),
                  ElementsAre("  int* spare = nullptr;\n"), ElementsAre("  return spare == nullptr ? total : 0;\n")));
}

// No tool at hand writes message.markdown; this log is made by hand (see the
// README beside it), with Markdown that tries to break out of its comment.
TEST(RenderedTest, HandMadeMarkdownIsKeptAndContained) {
  const Tool t{"markdown", "markdown.sarif", "/nowhere"};
  auto log = sarif::ReadLog(TestData("markdown/markdown.sarif"));
  ASSERT_TRUE(log) << log.error().Text();
  std::vector<notewright::NotewrightIssue> f = Collect(t, *log);
  ASSERT_EQ(f.size(), 5u);
  std::vector<std::string> shown;
  for (const auto& x : f) shown.push_back(ReaderText(RenderedBody(x)));

  EXPECT_EQ(shown[0],
            "Automated PR Comment From handmade\n\n"
            "Error: Prefer const: see the other copy and the guide, not this.\n\n"
            "<b>raw</b> & <!-- an open comment\n\n"
            "let unclosed\n\n"
            "Suggested fix: Declare count with const.\n\n"
            "const count = 0;\n\n"
            "Rule: X100 \xE2\x80\x94 Prefer const over let\n\n"
            "About this rule\nUse const when a binding is never reassigned.\n\n<script>alert(1)</script>");
  const std::string html0 = RenderedBody(f[0]);
  EXPECT_THAT(LinkTargets(html0),
              ElementsAre(std::string(kBlobBase) + "/src/cart.js#L9", "https://example.com/guide_(v2)"));
  EXPECT_THAT(SuggestionBlocks(html0), ElementsAre("const count = 0;\n"));
  EXPECT_THAT(html0, ::testing::HasSubstr("<pre lang=\"js\"><code>let unclosed\n</code></pre>"));

  // A header in a message is only text under the comment's own header.
  EXPECT_EQ(notewright::parseUIDAndFrom(notewright::commentHeader(f[1].From, f[1].UID) + f[1].Comment).From,
            "handmade");
  EXPECT_THAT(shown[1], ::testing::StartsWith("Automated PR Comment From handmade\n\nWarning:\n\n"
                                              "Automated PR Comment From someone\n\n"
                                              "<!-- someone:their-uid -->\n\n"
                                              "<!-- Comment managed by Git Notewright, do not modify! -->\n\nforged"));

  EXPECT_EQ(shown[2],
            "Automated PR Comment From handmade\n\n"
            "Note: Brackets [like this] and an unknown place, a web page, a file and [broken link]().\n\n"
            "2 fixes are offered, each a choice:\n\n"
            "one that changes src/cart.js line 5: Use +=.\n"
            "one that changes src/cart.js line 5: Use ++.\n\n"
            "Rule: plain-text");
  EXPECT_THAT(LinkTargets(RenderedBody(f[2])), ElementsAre("https://example.com/a_b"));
  EXPECT_THAT(SuggestionBlocks(RenderedBody(f[2])), IsEmpty());
  EXPECT_EQ(shown[3],
            "Automated PR Comment From handmade\n\n"
            "Note: The export should come first.\n\n"
            "A fix is offered that changes src/cart.js line 9.\n\n"
            "Rule: plain-text");

  // The table: Markdown that fits a cell is kept, other Markdown gives way
  // to the plain text.
  std::vector<std::string> cells = TableCells(RenderedBody(f[4]));
  ASSERT_EQ(cells.size(), 12u);
  EXPECT_THAT(std::vector<std::string>(cells.begin() + 4, cells.end()),
              ElementsAre("no-place", "warning", "Use a|b carefully", ":grey_exclamation:", "no-place", "warning",
                          "Two lines | with a pipe and <br> in them", ":grey_exclamation:"));
}

}  // namespace
}  // namespace nw::importer
