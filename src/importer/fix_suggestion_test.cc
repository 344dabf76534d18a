/*
 * Checks which fixes become suggestion blocks and how the others are worded. Small helpers nest
 * JSON texts (Replace in Change in Fix), and FixFrom decodes the result, so the tests start from
 * the JSON form of a fix. The fixture writes kFile to a temporary checkout and points a FixContext
 * at it; the offsets and columns in the cases are counted in that text, so a change to kFile
 * shifts them.
 */
#include "importer/fix_suggestion.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

// Line 3 holds an "é" (two bytes, one code unit) and line 4 a "😀" (four
// bytes, two UTF-16 code units).
constexpr std::string_view kFile =
    "int a = NULL;\n"
    "int b = 0;\n"
    "s = \"\xC3\xA9\"; x = NULL;\n"
    "t = \"\xF0\x9F\x98\x80\"; y = NULL;\n"
    "last\n";

// A decoding failure is reported with the JSON but does not stop the test, so later expectations
// may fail with it.
sarif::Fix FixFrom(const std::string& json) {
  sarif::Fix fix;
  EXPECT_TRUE(DecodeJSON(json, fix)) << json;
  return fix;
}

// A fix of one change to `uri` with the given replacements (JSON texts).
std::string Change(const std::string& replacements, const std::string& uri = "src/a.c") {
  // Several replacements are passed as one string, joined by commas, since it is pasted between
  // the brackets as it stands.
  return R"({"artifactLocation":{"uri":")" + uri + R"("},"replacements":[)" + replacements + "]}";
}
// The description is pasted between quotes without escaping, so it must not hold quotes or
// backslashes.
std::string Fix(const std::string& changes, const std::string& description = "") {
  std::string d = description.empty() ? "" : R"("description":{"text":")" + description + R"("},)";
  return "{" + d + R"("artifactChanges":[)" + changes + "]}";
}
// `text` is a whole JSON value with its own quotes, so a line break is written "\\n" in C++ and
// becomes one only when the JSON is decoded. The default inserts nullptr.
std::string Replace(const std::string& region, const std::string& text = "\"nullptr\"") {
  return R"({"deletedRegion":)" + region + R"(,"insertedContent":{"text":)" + text + "}}";
}

// The context points into sources_, which therefore has to stay in place while a test runs.
class FixSuggestionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(dir_.Path("src"));
    dir_.Write("src/a.c", std::string(kFile));
    sources_.emplace(dir_.Path(""));
    context_.repoPath = [](const sarif::ArtifactLocation& l) -> std::optional<std::string> {
      // A leading "../" stands in for a file outside the repository; other URIs are taken as
      // repository paths unchanged.
      if (l.Uri && l.Uri->starts_with("../")) return std::nullopt;
      return l.Uri;
    };
    context_.sources = &*sources_;
  }

  sdk::testing::TempDir dir_;
  std::optional<SourceTexts> sources_;
  FixContext context_;
};

// Each case comments on one line of src/a.c and compares the lines FixedLines returns, or its
// refusal.
TEST_F(FixSuggestionTest, FixesOnTheCommentedLineGiveItsFixedText) {
  struct Case {
    std::string name;
    std::string fix;
    // Used as both the first and the last line of the span.
    int64_t line;
    ColumnUnit unit;
    // std::nullopt means refused, while an empty list means the line is deleted.
    std::optional<std::vector<std::string>> want;
  };
  using Lines = std::vector<std::string>;
  const Case cases[] = {
      {"columns", Fix(Change(Replace(R"({"startLine":1,"startColumn":9,"endColumn":13})"))), 1, ColumnUnit::kUnknown,
       Lines{"int a = nullptr;"}},
      {"byte offsets", Fix(Change(Replace(R"({"byteOffset":8,"byteLength":4})"))), 1, ColumnUnit::kUnknown,
       Lines{"int a = nullptr;"}},
      {"character offsets after an é: code points and UTF-16 agree",
       Fix(Change(Replace(R"({"charOffset":38,"charLength":4})"))), 3, ColumnUnit::kUnknown,
       Lines{"s = \"\xC3\xA9\"; x = nullptr;"}},
      {"columns after an emoji, in UTF-16 code units",
       Fix(Change(Replace(R"({"startLine":4,"startColumn":15,"endColumn":19})"))), 4, ColumnUnit::kUtf16,
       Lines{"t = \"\xF0\x9F\x98\x80\"; y = nullptr;"}},
      {"columns after an emoji, in code points",
       Fix(Change(Replace(R"({"startLine":4,"startColumn":14,"endColumn":18})"))), 4, ColumnUnit::kCodePoint,
       Lines{"t = \"\xF0\x9F\x98\x80\"; y = nullptr;"}},
      {"columns after an emoji, the run not saying how it counts",
       Fix(Change(Replace(R"({"startLine":4,"startColumn":14,"endColumn":18})"))), 4, ColumnUnit::kUnknown,
       std::nullopt},
      {"two replacements, one inserting a line",
       Fix(Change(Replace(R"({"startLine":2,"startColumn":11})", "\" // two\"") + "," +
                  Replace(R"({"startLine":2,"startColumn":1,"endColumn":1})", "\"// one\\n\""))),
       2, ColumnUnit::kUnknown, Lines{"// one", "int b = 0; // two"}},
      {"the whole line deleted with its line end",
       Fix(Change(Replace(R"({"startLine":2,"endLine":3,"endColumn":1})", "\"\""))), 2, ColumnUnit::kUnknown, Lines{}},
      {"the line's text deleted, its line end kept", Fix(Change(Replace(R"({"startLine":5})", "\"\""))), 5,
       ColumnUnit::kUnknown, Lines{""}},
      {"the line's text replaced, no columns", Fix(Change(Replace(R"({"startLine":5})", "\"first\""))), 5,
       ColumnUnit::kUnknown, Lines{"first"}},
      {"the line end deleted: it would join the next line",
       Fix(Change(Replace(R"({"startLine":2,"startColumn":11,"endLine":3,"endColumn":1})", "\"\""))), 2,
       ColumnUnit::kUnknown, std::nullopt},
      {"another line than the comment's", Fix(Change(Replace(R"({"startLine":1,"startColumn":9,"endColumn":13})"))), 2,
       ColumnUnit::kUnknown, std::nullopt},
      {"another file", Fix(Change(Replace(R"({"startLine":1})"), "src/b.c")), 1, ColumnUnit::kUnknown, std::nullopt},
      {"two files", Fix(Change(Replace(R"({"startLine":1})")) + "," + Change(Replace(R"({"startLine":1})"), "src/b.c")),
       1, ColumnUnit::kUnknown, std::nullopt},
      {"overlapping replacements",
       Fix(Change(Replace(R"({"startLine":1,"startColumn":1,"endColumn":6})") + "," +
                  Replace(R"({"startLine":1,"startColumn":3,"endColumn":9})"))),
       1, ColumnUnit::kUnknown, std::nullopt},
      {"a column past the line's end", Fix(Change(Replace(R"({"startLine":1,"startColumn":40})"))), 1,
       ColumnUnit::kUnknown, std::nullopt},
      {"a column inside a character", Fix(Change(Replace(R"({"startLine":4,"startColumn":7})"))), 4, ColumnUnit::kUtf16,
       std::nullopt},
  };
  for (const Case& c : cases) {
    // The unit belongs to the context, not the fix, so it is set anew for each case.
    context_.unit = c.unit;
    EXPECT_EQ(FixedLines(FixFrom(c.fix), CommentSpan{"src/a.c", c.line, c.line}, context_), c.want) << c.name;
  }
}

// Covers the fence's length first, then the wording for no fix, one that fits, one on other lines,
// one outside the repository, and two at once.
TEST_F(FixSuggestionTest, SuggestionBlocksAndWords) {
  EXPECT_EQ(SuggestionBlock({"a = 1;", "b = 2;"}), "```suggestion\na = 1;\nb = 2;\n```");
  EXPECT_EQ(SuggestionBlock({}), "```suggestion\n```");
  // The longest run inside is 4 backticks, so the fence has 5.
  EXPECT_EQ(SuggestionBlock({"x = `a` + ````b````;"}), "`````suggestion\nx = `a` + ````b````;\n`````");

  const CommentSpan line1{"src/a.c", 1, 1};
  const std::string fits = Fix(Change(Replace(R"({"startLine":1,"startColumn":9,"endColumn":13})")), "Use nullptr.");
  const std::string elsewhere = Fix(Change(Replace(R"({"startLine":3,"endLine":4})")), "Use *nullptr*.");
  const std::string outside = Fix(Change(Replace(R"({"startLine":1})"), "../x.c"));
  EXPECT_EQ(FixesMarkdown({}, line1, context_), "");
  EXPECT_EQ(FixesMarkdown({FixFrom(fits)}, line1, context_),
            "Suggested fix: Use nullptr.\n\n```suggestion\nint a = nullptr;\n```");
  EXPECT_EQ(FixesMarkdown({FixFrom(elsewhere)}, line1, context_),
            "A fix is offered that changes `src/a.c` lines 3\xE2\x80\x93"
            "4: Use \\*nullptr\\*.");
  // The sentence has no description to end it, so the full stop is the one FixesMarkdown adds.
  EXPECT_EQ(FixesMarkdown({FixFrom(outside)}, line1, context_),
            "A fix is offered that changes a file outside this repository.");
  // The first fix would be a suggestion block on its own; beside a second one it is put in words
  // too.
  EXPECT_EQ(FixesMarkdown({FixFrom(fits), FixFrom(elsewhere)}, line1, context_),
            "2 fixes are offered, each a choice:\n- one that changes `src/a.c` line 1: Use nullptr.\n"
            "- one that changes `src/a.c` lines 3\xE2\x80\x93"
            "4: Use \\*nullptr\\*.");
}

}  // namespace
}  // namespace nw::importer
