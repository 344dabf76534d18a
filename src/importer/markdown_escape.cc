#include "importer/markdown_escape.h"

#include <algorithm>
#include <vector>

namespace nw::importer {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }
bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiPunctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

// One line of the output: bytes [begin, end) of the text, already without
// white space at its ends.
struct Line {
  size_t begin;
  size_t end;
};

// The lines to write: CR LF, CR and LF end a line; blank lines at either end
// are dropped and a run of them kept as one (an empty Line).
std::vector<Line> BlockLines(std::string_view text) {
  std::vector<Line> out;
  size_t i = 0;
  bool pendingBlank = false;
  while (i <= text.size()) {
    size_t end = i;
    while (end < text.size() && !IsLineEnd(text[end])) ++end;
    size_t b = i, e = end;
    while (b < e && IsBlank(text[b])) ++b;
    while (e > b && IsBlank(text[e - 1])) --e;
    if (b == e) {
      pendingBlank = !out.empty();
    } else {
      if (pendingBlank) out.push_back(Line{0, 0});
      pendingBlank = false;
      out.push_back(Line{b, e});
    }
    if (end == text.size()) break;
    i = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return out;
}

// A table cell: the whole text as one line without white space at its ends
// (white space inside is made one blank while writing).
Line CellLine(std::string_view text) {
  size_t b = 0, e = text.size();
  auto space = [](char c) { return IsBlank(c) || IsLineEnd(c); };
  while (b < e && space(text[b])) ++b;
  while (e > b && space(text[e - 1])) --e;
  return Line{b, e};
}

class LineWriter {
 public:
  LineWriter(std::string_view text, MarkdownPlace place, bool multiLine, std::span<const MarkdownLink> links)
      : text_(text), place_(place), multiLine_(multiLine), links_(links) {}

  void Write(Line line, std::string& out) {
    line_ = line;
    size_t i = line.begin;
    while (i < line.end) {
      if (IsSpace(text_[i])) {
        size_t j = i;
        while (j < line.end && IsSpace(text_[j])) ++j;
        // A link may begin or end inside a run of white space.
        for (size_t k = i; k < j; ++k) {
          LinkMarks(k, out);
          if (place_ == MarkdownPlace::kBlock) out += text_[k];
        }
        if (place_ == MarkdownPlace::kTableCell) out += ' ';
        i = j;
        continue;
      }
      size_t j = i;
      while (j < line.end && !IsSpace(text_[j])) ++j;
      WriteWord(i, j, out);
      i = j;
    }
    LinkMarks(line.end, out);
  }

 private:
  bool IsSpace(char c) const { return IsBlank(c) || (place_ == MarkdownPlace::kTableCell && IsLineEnd(c)); }

  // The link marks that stand before byte `at`: the end of one, the start
  // of the next. A link is cut to the part of it on this line.
  void LinkMarks(size_t at, std::string& out) {
    for (const MarkdownLink& l : links_) {
      const size_t b = std::max(l.begin, line_.begin), e = std::min(l.end, line_.end);
      if (b < e && e == at) out += "](" + l.destination + ")";
    }
    for (const MarkdownLink& l : links_) {
      const size_t b = std::max(l.begin, line_.begin), e = std::min(l.end, line_.end);
      if (b < e && b == at) out += '[';
    }
  }

  // A word is written as it is when nothing in it needs escaping. Then
  // GitHub's autolinking of a URL in it shows the same characters. When
  // something does, an escape inside a URL would show as a backslash in the
  // link GitHub makes of it, so the URL is kept from becoming a link.
  void WriteWord(size_t b, size_t e, std::string& out) {
    std::string word;
    for (size_t i = b; i < e; ++i) WriteChar(i, false, word);
    if (word != text_.substr(b, e - b) && HasAutolink(text_.substr(b, e - b))) {
      word.clear();
      for (size_t i = b; i < e; ++i) WriteChar(i, true, word);
    }
    out += word;
  }

  static bool HasAutolink(std::string_view word) {
    return word.find("://") != std::string_view::npos || word.find("www.") != std::string_view::npos;
  }

  bool InLink(size_t i) const {
    return std::any_of(links_.begin(), links_.end(), [i](const MarkdownLink& l) { return l.begin <= i && i < l.end; });
  }

  char At(size_t i) const { return i >= line_.begin && i < line_.end ? text_[i] : '\0'; }

  // Digits and then "." or ")" at the start of a line, followed by a blank
  // or the line's end, start an ordered list.
  bool OrderedListMark(size_t i) const {
    size_t j = line_.begin;
    while (j < line_.end && text_[j] >= '0' && text_[j] <= '9') ++j;
    if (j != i || j == line_.begin || j - line_.begin > 9) return false;
    return At(i) == '.' || At(i) == ')' ? (i + 1 == line_.end || IsBlank(text_[i + 1])) : false;
  }

  void WriteChar(size_t i, bool breakLinks, std::string& out) {
    LinkMarks(i, out);
    const char c = text_[i];
    const char next = At(i + 1);
    if (i == line_.begin && (c == '#' || c == '>' || c == '-' || c == '+' || c == '=')) {
      // A heading, a quote, a list item or a heading's underline.
      out += '\\';
      out += c;
      return;
    }
    if (OrderedListMark(i)) {
      out += '\\';
      out += c;
      return;
    }
    switch (c) {
      case '\\':
        if (next == '\0' || IsAsciiPunctuation(next)) {
          // In a cell "\\|" would lose a backslash to the adapter's escaping
          // of the pipe; a reference cannot.
          out += place_ == MarkdownPlace::kTableCell && next == '|' ? "&#92;" : "\\\\";
        } else {
          out += c;
        }
        return;
      case '*':
      case '`':
      case '~':
      case '[':
      case '$':  // GitHub reads $...$ as math
        out += '\\';
        out += c;
        return;
      case ']':
        // Inside a link's text a bracket would end it early.
        if (InLink(i)) out += '\\';
        out += c;
        return;
      case '_':
        // Inside a word ("snake_case") it cannot begin or end emphasis.
        if (!(IsAsciiAlnum(At(i - 1)) && IsAsciiAlnum(next))) out += '\\';
        out += c;
        return;
      case '<': out += "&lt;"; return;
      case '&':
        // Only "&name;" and "&#...;" are references.
        if (next == '#' || IsAsciiAlpha(next)) out += '\\';
        out += c;
        return;
      case '|':
        // A line of pipes and dashes under another would make a table; the
        // adapter escapes a cell's pipes itself.
        if (place_ == MarkdownPlace::kBlock && multiLine_) out += '\\';
        out += c;
        return;
      case ':':
        if (breakLinks && text_.substr(i).starts_with("://")) out += '\\';
        out += c;
        return;
      case '.':
        if (breakLinks && i >= 3 && text_.substr(i - 3, 4) == "www.") out += '\\';
        out += c;
        return;
      case '\0': out += kReplacement; return;
      default: out += c;
    }
  }

  std::string_view text_;
  MarkdownPlace place_;
  bool multiLine_;
  std::span<const MarkdownLink> links_;
  Line line_{0, 0};
};

}  // namespace

std::string EscapeMarkdown(std::string_view text, MarkdownPlace place, std::span<const MarkdownLink> links) {
  std::vector<Line> lines = place == MarkdownPlace::kBlock ? BlockLines(text) : std::vector<Line>{CellLine(text)};
  const bool multiLine = std::count_if(lines.begin(), lines.end(), [](Line l) { return l.end > l.begin; }) > 1;
  LineWriter writer(text, place, multiLine, links);
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t n = 0; n < lines.size(); ++n) {
    if (n > 0) out += '\n';
    if (lines[n].end > lines[n].begin) writer.Write(lines[n], out);
  }
  return out;
}

bool IsWebLink(std::string_view uri) {
  if (!uri.starts_with("https://") && !uri.starts_with("http://")) return false;
  return std::none_of(uri.begin(), uri.end(), [](char c) {
    return static_cast<unsigned char>(c) <= ' ' || c == 0x7F || c == '<' || c == '>' || c == '"' || c == '`';
  });
}

std::string LinkDestination(std::string_view uri) {
  std::string out;
  out.reserve(uri.size());
  for (char c : uri) {
    switch (c) {
      case '(': out += "%28"; break;
      case ')': out += "%29"; break;
      case '|': out += "%7C"; break;
      case '\\': out += "%5C"; break;
      default: out += c;
    }
  }
  return out;
}

size_t LongestBacktickRun(std::string_view text) {
  size_t longest = 0, run = 0;
  for (char c : text) {
    run = c == '`' ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

}  // namespace nw::importer
