/*
 * Runs WithoutSuggestions over a table of bodies and compares the whole result, so a byte changed
 * outside the opening fence of a suggestion fails a case too.
 */
#include "notewright/suggestions.h"

#include <gtest/gtest.h>

namespace nw::notewright {
namespace {

// Rows where nothing may change have want equal to body. The same line "```suggestion" is kept in
// one row and stripped in another: inside an open four-backtick block it is text, while after a
// closed three-backtick block it opens a block of its own.
TEST(SuggestionsTest, OnlyTheOpeningFenceOfASuggestionLosesItsInfo) {
  const struct {
    const char* name;
    const char* body;
    const char* want;
  } kCases[] = {
      {"a suggestion", "Fix:\n```suggestion\nint a;\n```\n", "Fix:\n```\nint a;\n```\n"},
      {"a longer fence, indented, with blanks", "  ````suggestion  \r\nx\r\n  ````\r\n", "  ````\r\nx\r\n  ````\r\n"},
      {"tildes", "~~~suggestion\nx\n~~~", "~~~\nx\n~~~"},
      {"other code is kept", "```cpp\nint a;\n```\n", "```cpp\nint a;\n```\n"},
      // A fence line inside a longer block is its text, not a fence.
      {"inside a longer block", "````text\n```suggestion\n````\n", "````text\n```suggestion\n````\n"},
      {"after a closed block", "```\na\n```\n```suggestion\nb\n```\n", "```\na\n```\n```\nb\n```\n"},
      {"a backtick in the info is code", "```suggestion`x\n", "```suggestion`x\n"},
      {"four blanks make indented code", "    ```suggestion\n", "    ```suggestion\n"},
      {"two backticks are no fence", "``suggestion\n", "``suggestion\n"},
      {"another word", "```suggestions\nx\n```\n", "```suggestions\nx\n```\n"},
      {"no text", "", ""},
  };
  for (const auto& c : kCases) EXPECT_EQ(WithoutSuggestions(c.body), c.want) << c.name;
}

}  // namespace
}  // namespace nw::notewright
