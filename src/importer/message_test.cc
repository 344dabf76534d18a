#include "importer/message.h"

#include <gtest/gtest.h>

namespace nw::importer {
namespace {

TEST(MessageTest, FillArguments) {
  const std::vector<std::string> args = {"count", "list.cpp", "{1}"};
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  const Case cases[] = {
      {"Variable \"{0}\" was used without being initialized.",
       "Variable \"count\" was used without being initialized."},
      {"{1}:{0} and {0} again", "list.cpp:count and count again"},
      {"an argument is not read again: {2}", "an argument is not read again: {1}"},
      {"{{0}} is literal, {{ and }} too", "{0} is literal, { and } too"},
      {"{3} has no argument", "{3} has no argument"},
      {"{x} {} {-1} {0", "{x} {} {-1} {0"},
      {"{99999999999999999999}", "{99999999999999999999}"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(FillArguments(c.text, args), c.want) << c.text;
}

TEST(MessageTest, ReviewCommentText) {
  struct Case {
    CommentParts parts;
    std::string_view want;
  };
  const Case cases[] = {
      {{"no-unused-vars", "error", "'x' is never used.", "https://eslint.org/docs/latest/rules/no-unused-vars", "", "",
        ""},
       "**Error**: 'x' is never used.\n\nRule: "
       "[`no-unused-vars`](https://eslint.org/docs/latest/rules/no-unused-vars)"},
      {{"CA1000", "warning", "Line one.\nLine two.", "", "", "", ""},
       "**Warning**: Line one.\nLine two.\n\nRule: `CA1000`"},
      {{"R1", "note", "m", "Please see details in message", "", "", ""}, "**Note**: m\n\nRule: `R1`"},
      {{"R1", "note", "m", "javascript:alert(1)", "", "", ""}, "**Note**: m\n\nRule: `R1`"},
      {{"R1", "note", "m", "https://x.test/a b", "", "", ""}, "**Note**: m\n\nRule: `R1`"},
      {{"R1", "note", "m", "https://x.test/wiki/A_(b)", "", "", ""},
       "**Note**: m\n\nRule: [`R1`](https://x.test/wiki/A_%28b%29)"},
      {{"", "warning", "no rule", "https://x.test/", "", "", ""}, "**Warning**: no rule"},
      {{"a`b", "warning", "m", "", "", "", ""}, "**Warning**: m\n\nRule: `` a`b ``"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReviewCommentText(c.parts), c.want) << c.parts.ruleId;
}

TEST(MessageTest, SingleLineAndCodeSpan) {
  EXPECT_EQ(SingleLine("  first line\r\n\tsecond   line \n"), "first line second line");
  EXPECT_EQ(SingleLine(" \n "), "");
  EXPECT_EQ(CodeSpan("src/a.js"), "`src/a.js`");
  EXPECT_EQ(CodeSpan("``x`"), "``` ``x` ```");
}

}  // namespace
}  // namespace nw::importer
