/*
 * Checks both routes from a message to Markdown by rendering the result and reading back its
 * visible text and link targets. The plain-text cases also pin the exact Markdown, while the
 * Markdown cases mostly judge what a reader sees. Links stands in for the repository's related
 * locations throughout, so the expected addresses come from its two known ids.
 */
#include "importer/message_markdown.h"

#include <gtest/gtest.h>

#include "importer/gfm_reader_testing.h"

namespace nw::importer {
namespace {

using testing::LinkTargets;
using testing::ReaderText;
using testing::RenderComment;

// Related locations 0 and 3 lead somewhere.
std::optional<std::string> Links(int64_t id) {
  // The second address already holds "%20", so the cases also show that an existing percent escape
  // is not escaped again. Any other id is unresolved, as 7 and 9 are below.
  if (id == 0) return "https://github.com/o/r/blob/s/a.js#L2";
  if (id == 3) return "https://github.com/o/r/blob/s/b%20c.js";
  return std::nullopt;
}

TEST(MessageMarkdownTest, EmbeddedLinksInPlainText) {
  struct Case {
    std::string_view text;
    std::string_view markdown;
    std::string_view shown;
    std::vector<std::string> targets;
  };
  // Among these, "[y](9)" parses as a link but has no location, so its text alone remains. In
  // "javascript:alert(1)" the paired parentheses belong to the target, so no stray ")" is left
  // behind when the link is dropped.
  const Case cases[] = {
      {"copy at [a.js:2](0)",
       "copy at [a.js:2](https://github.com/o/r/blob/s/a.js#L2)",
       "copy at a.js:2",
       {"https://github.com/o/r/blob/s/a.js#L2"}},
      {"[x](3) and [y](9)",
       "[x](https://github.com/o/r/blob/s/b%20c.js) and y",
       "x and y",
       {"https://github.com/o/r/blob/s/b%20c.js"}},
      {"see [the docs](https://x.test/a_(b))",
       "see [the docs](https://x.test/a_%28b%29)",
       "see the docs",
       {"https://x.test/a_%28b%29"}},
      {"[mail](mailto:a@b.test), [file](file:///etc/passwd), [js](javascript:alert(1))",
       "mail, file, js",
       "mail, file, js",
       {}},
      // Not links: empty or relative targets, brackets the format escapes,
      // a target with a blank, a link across lines.
      {"[broken link]() and a[i](x)", "\\[broken link]() and a\\[i](x)", "[broken link]() and a[i](x)", {}},
      {"\\[not\\] a [\\[bracketed\\]](0)",
       "\\[not] a [\\[bracketed\\]](https://github.com/o/r/blob/s/a.js#L2)",
       "[not] a [bracketed]",
       {"https://github.com/o/r/blob/s/a.js#L2"}},
      // (GitHub still makes a link of the URL's first part, text unchanged.)
      {"[a b](https://x.test/a b)", "\\[a b](https://x.test/a b)", "[a b](https://x.test/a b)", {"https://x.test/a"}},
      {"[a\nb](0)", "\\[a\nb](0)", "[a\nb](0)", {}},
      {"[ ](0) and [*bold*](0)",
       "\\[ ](0) and [\\*bold\\*](https://github.com/o/r/blob/s/a.js#L2)",
       "[ ](0) and *bold*",
       {"https://github.com/o/r/blob/s/a.js#L2"}},
  };
  // Three checks per case: the exact bytes, the text a reader sees and the addresses linked. The
  // last two can differ from what the bytes suggest, because the renderer also links bare URLs.
  for (const Case& c : cases) {
    const std::string md = PlainMessageMarkdown(c.text, Links, MarkdownPlace::kBlock);
    EXPECT_EQ(md, c.markdown) << c.text;
    EXPECT_EQ(ReaderText(RenderComment(md)), c.shown) << c.text;
    EXPECT_EQ(LinkTargets(RenderComment(md)), c.targets) << c.text;
  }
  // Without a commit to link to, a location's link is its text.
  EXPECT_EQ(PlainMessageMarkdown("copy at [a.js:2](0)", nullptr, MarkdownPlace::kBlock), "copy at a.js:2");
}

TEST(MessageMarkdownTest, MarkdownIsKeptButMadeSafe) {
  struct Case {
    std::string_view markdown;
    std::string_view shown;  // as a reader sees it
    std::vector<std::string> targets;
  };
  // A kept image adds nothing to the visible text or the link targets, whereas a dropped one
  // leaves its description. That is why the image case expects only " local", with the blank that
  // stood between the two.
  const Case cases[] = {
      {"Use **`const`** in [a.js](0) or [b](3).",
       "Use const in a.js or b.",
       {"https://github.com/o/r/blob/s/a.js#L2", "https://github.com/o/r/blob/s/b%20c.js"}},
      {"[gone](7), [relative](docs/x.md), [web](https://x.test/)", "gone, relative, web", {"https://x.test/"}},
      {"![logo](https://x.test/l.png) ![local](l.png)", " local", {}},
      // Raw HTML is text; an unclosed comment or fence hides nothing after it.
      {"a <b>bold</b> &amp; <!-- hidden", "a <b>bold</b> & <!-- hidden", {}},
      {"<div>\nblock\n</div>", "<div>\nblock\n</div>", {}},
      {"```\nunclosed", "unclosed", {}},
      {"- one\n- two", "one\ntwo", {}},
      {"| a | b |\n|---|---|\n| 1 | 2 |", "a\nb\n\n1\n2", {}},
  };
  for (const Case& c : cases) {
    const std::string md = SafeMarkdown(c.markdown, Links);
    // The added paragraph shows that each block was closed: an open fence or HTML comment would
    // take "AFTER" into itself and change the text read back.
    const std::string html = RenderComment(md + "\n\nAFTER");
    EXPECT_EQ(ReaderText(html), std::string(c.shown) + "\n\nAFTER") << c.markdown << "\n" << md;
    EXPECT_EQ(LinkTargets(html), c.targets) << c.markdown;
  }
  // OpensWithParagraph is given the output of SafeMarkdown here, so these lines also check that
  // rewriting keeps the kind of the first block.
  EXPECT_TRUE(OpensWithParagraph(SafeMarkdown("plain *text*", Links)));
  EXPECT_FALSE(OpensWithParagraph(SafeMarkdown("# heading", Links)));
  EXPECT_FALSE(OpensWithParagraph(SafeMarkdown("- list", Links)));

  // The pipe in the code span has no backslash before it, so the cell is accepted. The next two
  // are refused for a line break inside and for being empty.
  EXPECT_EQ(SafeMarkdownCell("Use `a|b` *here*", Links), "Use `a|b` *here*");
  EXPECT_EQ(SafeMarkdownCell("two\n\nparagraphs", Links), std::nullopt);
  EXPECT_EQ(SafeMarkdownCell("", Links), std::nullopt);
}

}  // namespace
}  // namespace nw::importer
