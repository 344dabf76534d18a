// Escaped text is judged by what GitHub's renderer shows of it, never by its
// bytes alone: the examples pin the bytes of a few texts, the property checks
// that any text comes back from cmark-gfm as the characters it was.

#include "importer/markdown_escape.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "importer/gfm_reader_testing.h"
#include "importer/message.h"
#include "notewright/comment_table.h"
#include "notewright/state.h"

namespace nw::importer {
namespace {

using testing::ReaderText;
using testing::RenderComment;
using testing::TableCells;

// What a reader can tell of a text as a comment shows it: every line without
// blanks and tabs at its ends, a run of empty lines one empty line, none at
// either end; NUL is U+FFFD.
std::string Visible(std::string_view text) {
  std::vector<std::string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else if (c == '\0') {
      lines.back() += "\xEF\xBF\xBD";
    } else {
      lines.back() += c;
    }
  }
  std::string out;
  bool gap = false;
  for (std::string& l : lines) {
    size_t b = l.find_first_not_of(" \t"), e = l.find_last_not_of(" \t");
    if (b == std::string::npos) {
      gap = !out.empty();
      continue;
    }
    if (!out.empty()) out += gap ? "\n\n" : "\n";
    gap = false;
    out += l.substr(b, e - b + 1);
  }
  return out;
}

// A cell shows its text on one line: every run of white space one blank.
std::string VisibleInCell(std::string_view text) {
  std::string out = SingleLine(text);
  for (size_t at; (at = out.find('\0')) != std::string::npos;) out.replace(at, 1, "\xEF\xBF\xBD");
  return out;
}

// The cell as the adapter posts it in a table comment, and as GitHub shows it.
std::string ShownInCell(const std::string& cellMarkdown) {
  notewright::CommentTable table;
  table.Heads = {"Message"};
  table.Records.push_back(notewright::Record{{cellMarkdown}, false});
  std::vector<std::string> cells = TableCells(RenderComment(table.ToMarkdownTable()));
  // The heads (Message, the status column), then the row's cells.
  return cells.size() == 4 ? cells[2] : "<no table: " + table.ToMarkdownTable() + ">";
}

TEST(MarkdownEscapeTest, OrdinaryTextKeepsItsBytes) {
  const char* const texts[] = {
      "'x' is assigned a value but never used.",
      "Unexpected var, use let or const instead.",
      "Expected '===' and instead saw '=='.",
      "v11 shadows {0}.",
      "my_var is 1 - 2 > 0 (see https://eslint.org/docs/latest/rules/no-var).",
      "Duplicated at order_total.js:2",
  };
  for (const char* t : texts) {
    EXPECT_EQ(EscapeMarkdown(t, MarkdownPlace::kBlock), t);
    EXPECT_EQ(EscapeMarkdown(t, MarkdownPlace::kTableCell), t);
  }
}

TEST(MarkdownEscapeTest, WhatWouldMeanSomethingIsEscaped) {
  struct Case {
    std::string_view text;
    std::string_view block;
    std::string_view cell;  // empty: as in a block
  };
  const Case cases[] = {
      {"The <html> element", "The &lt;html> element", ""},
      {"Context: \"[broken link]()\"", "Context: \"\\[broken link]()\"", ""},
      {"a *b* _c_ `d` ~e~ $f$", "a \\*b\\* \\_c\\_ \\`d\\` \\~e\\~ \\$f\\$", ""},
      {"&amp; &#60; & x", "\\&amp; \\&#60; & x", ""},
      {"# h\n> q\n- l\n+ l\n1. o\n2) o\n===", "\\# h\n\\> q\n\\- l\n\\+ l\n1\\. o\n2\\) o\n\\===",
       "\\# h > q - l + l 1. o 2) o ==="},
      {"a | b\n--|--", "a \\| b\n\\--\\|--", "a | b --|--"},
      {"one | two", "one | two", ""},
      {"line  \n  next\\\n\n\n\nlast\\", "line\nnext\\\\\n\nlast\\\\", "line next\\ last\\\\"},
      {"a\\|b", "a\\\\|b", "a&#92;|b"},
      {"see https://x.test/a_b* now", "see https\\://x.test/a_b\\* now", ""},
      {"www.x.test/<y>", "www\\.x.test/&lt;y>", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeMarkdown(c.text, MarkdownPlace::kBlock), c.block) << c.text;
    EXPECT_EQ(EscapeMarkdown(c.text, MarkdownPlace::kTableCell), c.cell.empty() ? c.block : c.cell) << c.text;
  }
}

TEST(MarkdownEscapeTest, LinksAroundPartsOfTheText) {
  const std::string text = "copy at a_b.js:2 and *here*";
  const MarkdownLink links[] = {{8, 16, "https://github.com/o/r/blob/s/a_b.js#L2"}, {21, 27, "https://x.test/"}};
  const std::string md = EscapeMarkdown(text, MarkdownPlace::kBlock, links);
  EXPECT_EQ(md, "copy at [a_b.js:2](https://github.com/o/r/blob/s/a_b.js#L2) and [\\*here\\*](https://x.test/)");
  EXPECT_EQ(ReaderText(RenderComment(md)), text);
  EXPECT_EQ(testing::LinkTargets(RenderComment(md)),
            (std::vector<std::string>{"https://github.com/o/r/blob/s/a_b.js#L2", "https://x.test/"}));
}

TEST(MarkdownEscapeTest, WebLinksAndDestinations) {
  EXPECT_TRUE(IsWebLink("https://eslint.org/docs/latest/rules/no-var"));
  EXPECT_TRUE(IsWebLink("http://x.test/a?b=c#d"));
  for (const char* bad : {"javascript:alert(1)", "file:///etc/passwd", "https://x.test/a b", "https://x.test/<a>",
                          "Please see details", "", "https://x.test/\x7F"}) {
    EXPECT_FALSE(IsWebLink(bad)) << bad;
  }
  EXPECT_EQ(LinkDestination("https://x.test/A_(b)|c\\d"), "https://x.test/A_%28b%29%7Cc%5Cd");
}

// Texts made mostly of what Markdown reads: punctuation, references, URL
// pieces, blanks and line breaks at random places, some UTF-8 and NUL.
class TextGenerator {
 public:
  explicit TextGenerator(uint64_t seed) : rng_(seed) {}

  std::string Text() {
    static const std::vector<std::string> kPieces = {
        "*",
        "**",
        "_",
        "__",
        "`",
        "```",
        "~",
        "~~",
        "[",
        "]",
        "(",
        ")",
        "![",
        "](0)",
        "<",
        ">",
        "<b>",
        "</b>",
        "<!--",
        "-->",
        "&",
        "&amp;",
        "&#60;",
        "&#x3C;",
        "&copy;",
        "\\",
        "\\\\",
        "#",
        "## ",
        "-",
        "--- ",
        "+",
        "=",
        "===",
        "|",
        " | ",
        "|-|",
        ":",
        "://",
        "http",
        "https://x.test/",
        "www.",
        "a.b",
        "@",
        "x@y.test",
        "$",
        "$$",
        "1.",
        "2)",
        "10. ",
        "{",
        "}",
        "!",
        "\"",
        "'",
        "^",
        "%",
        ";",
        ".",
        ",",
        "?",
        "a",
        "b",
        "word",
        "x_y",
        "snake_case",
        "0",
        "42",
        " ",
        "  ",
        "   ",
        "    ",
        "\t",
        "\n",
        "\n",
        "\n\n",
        "\r\n",
        "\r",
        "\xC3\xA9",
        "\xE2\x80\x94",
        "\xC2\xA0",
        "\xF0\x9F\x98\x80",
        std::string(1, '\0'),
        "[x](https://x.test/a_b)",
        "<http://a.b>",
        "- [ ] ",
        "> ",
        ":smile",
        "[^1]",
        "[a]: /b",
    };
    std::uniform_int_distribution<size_t> count(0, 24);
    std::uniform_int_distribution<size_t> pick(0, kPieces.size() - 1);
    std::string out;
    for (size_t n = count(rng_); n > 0; --n) out += kPieces[pick(rng_)];
    return out;
  }

 private:
  std::mt19937_64 rng_;
};

TEST(MarkdownEscapeTest, AnyTextRendersAsItsCharacters) {
  for (uint64_t seed = 1; seed <= 5000; ++seed) {
    const std::string text = TextGenerator(seed).Text();
    const std::string block = EscapeMarkdown(text, MarkdownPlace::kBlock);
    ASSERT_EQ(ReaderText(RenderComment(block)), Visible(text))
        << "seed " << seed << "\ntext: " << ::testing::PrintToString(text) << "\nmarkdown: " << block;
    // Behind the lead-in a review comment has.
    const std::string comment = "**Warning**: " + block + "\n\nRule: `R1`";
    const std::string lead = Visible(text).empty() ? "Warning:" : "Warning: " + Visible(text);
    ASSERT_EQ(ReaderText(RenderComment(comment)), lead + "\n\nRule: R1")
        << "seed " << seed << "\nmarkdown: " << comment;
    const std::string cell = EscapeMarkdown(text, MarkdownPlace::kTableCell);
    ASSERT_EQ(ShownInCell(cell), notewright::canonicalCell(VisibleInCell(text)))
        << "seed " << seed << "\ntext: " << ::testing::PrintToString(text) << "\ncell: " << cell;
  }
}

}  // namespace
}  // namespace nw::importer
