/*
 * Pins the exact strings made by the message helpers, from placeholder filling to the whole review
 * comment. Most checks run over tables of input and expected text, and Parts builds the comment
 * inputs so that a case names just the fields it is about. Nothing is rendered here; the bytes
 * themselves are compared.
 */
#include "importer/message.h"

#include <gtest/gtest.h>

#include <functional>

namespace nw::importer {
namespace {

TEST(MessageTest, FillArguments) {
  // The third argument looks like a placeholder itself. A second pass over the output would turn
  // it into "list.cpp", which the case with {2} would catch.
  const std::vector<std::string> args = {"count", "list.cpp", "{1}"};
  struct Case {
    std::string_view text;
    std::string_view want;
  };
  // The cases that stay unchanged each stop at a different test: no argument at index 3, something
  // other than digits, no digits at all, a missing "}", and twenty digits where at most nine are
  // read as a number.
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

// The parts of a comment with the first four given; the rest changed by `more`.
CommentParts Parts(std::string id, std::string level, std::string message, std::string helpUri = "",
                   const std::function<void(CommentParts&)>& more = nullptr) {
  CommentParts p;
  p.ruleId = std::move(id);
  p.level = std::move(level);
  p.message = std::move(message);
  p.helpUri = std::move(helpUri);
  // Runs last, so `more` can override any field set above. The test is needed because calling an
  // empty std::function throws.
  if (more) more(p);
  return p;
}

TEST(MessageTest, ReviewCommentText) {
  struct Case {
    CommentParts parts;
    std::string want;
  };
  // Named because one case uses it twice, as the input and inside the expected text, and the two
  // must agree.
  const std::string fix = "```suggestion\nconst x = 1;\n```";
  // The help addresses that are not web links, one of them only because of a blank, leave the rule
  // id as a bare code span. For "a`b" the longest backtick run is 1, so the fence is two backticks
  // with a blank inside each end.
  const Case cases[] = {
      {Parts("no-unused-vars", "error", "'x' is never used.", "https://eslint.org/docs/latest/rules/no-unused-vars"),
       "**Error**: 'x' is never used.\n\nRule: "
       "[`no-unused-vars`](https://eslint.org/docs/latest/rules/no-unused-vars)"},
      {Parts("CA1000", "warning", "Line one.\nLine two."), "**Warning**: Line one.\nLine two.\n\nRule: `CA1000`"},
      {Parts("R1", "note", "m", "Please see details in message"), "**Note**: m\n\nRule: `R1`"},
      {Parts("R1", "note", "m", "javascript:alert(1)"), "**Note**: m\n\nRule: `R1`"},
      {Parts("R1", "note", "m", "https://x.test/a b"), "**Note**: m\n\nRule: `R1`"},
      {Parts("R1", "note", "m", "https://x.test/wiki/A_(b)"),
       "**Note**: m\n\nRule: [`R1`](https://x.test/wiki/A_%28b%29)"},
      {Parts("", "warning", "no rule", "https://x.test/"), "**Warning**: no rule"},
      {Parts("a`b", "warning", "m"), "**Warning**: m\n\nRule: `` a`b ``"},
      // The title only where the id says nothing; escaped as plain text.
      {Parts("6461", "warning", "m", "", [](CommentParts& p) { p.ruleTitle = "Format *strings*"; }),
       "**Warning**: m\n\nRule: `6461` \xE2\x80\x94 Format \\*strings\\*"},
      {Parts("no-var", "warning", "m", "", [](CommentParts& p) { p.ruleTitle = "Require let"; }),
       "**Warning**: m\n\nRule: `no-var`"},
      // A message that opens with a block gets its own paragraph; the fix
      // stands between message and rule; help is folded when there is no link.
      {Parts("X1", "error", "# Title", "",
             [&](CommentParts& p) {
               // Setting this replaces the blank after "**Error**:" with an empty line, so "#
               // Title" starts a line and is still read as a heading.
               p.messageOnItsOwn = true;
               p.help = "Use **const**.";
               p.fix = fix;
             }),
       "**Error**:\n\n# Title\n\n" + fix +
           "\n\nRule: `X1`\n\n<details><summary>About this rule</summary>\n\nUse **const**.\n\n</details>"},
      {Parts("X1", "error", "m", "https://x.test/X1", [](CommentParts& p) { p.help = "Use **const**."; }),
       "**Error**: m\n\nRule: [`X1`](https://x.test/X1)"},
  };
  for (const Case& c : cases) EXPECT_EQ(ReviewCommentText(c.parts), c.want) << c.parts.ruleId;
  // The first three ids never have more than two letters in a row. "no-var" has three in "var",
  // and "core.NullDereference" is settled by its first three letters.
  EXPECT_TRUE(RuleIdSaysNothing("6461"));
  EXPECT_TRUE(RuleIdSaysNothing("MD013"));
  EXPECT_TRUE(RuleIdSaysNothing("CA1000"));
  EXPECT_FALSE(RuleIdSaysNothing("no-var"));
  EXPECT_FALSE(RuleIdSaysNothing("core.NullDereference"));
}

TEST(MessageTest, SingleLineAndCodeSpan) {
  // CR, LF and tab between the words count as one run with the blanks, and the runs at both ends
  // vanish. Text made only of such characters becomes empty.
  EXPECT_EQ(SingleLine("  first line\r\n\tsecond   line \n"), "first line second line");
  EXPECT_EQ(SingleLine(" \n "), "");
  EXPECT_EQ(CodeSpan("src/a.js"), "`src/a.js`");
  // The longest run is two backticks, so the fence has three. The padding keeps the text's own
  // backticks from touching it and lengthening it.
  EXPECT_EQ(CodeSpan("``x`"), "``` ``x` ```");
}

}  // namespace
}  // namespace nw::importer
