/*
 * Turns GraphQL source text into tokens, one for each call of Next(), without ever building a
 * token list. Next() first moves past ignored text, notes the position, then picks a reader from
 * the first bytes. All the readers share one cursor, pos_, and advance it past what they consume,
 * while line_ and line_start_ follow along so that positions can be computed. Strings come out
 * decoded to UTF-8, while numbers keep their spelling for the parser to convert. Errors carry the
 * position where the token began.
 */
#include "fake_github/graphql_lexer.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "base/format.h"

namespace nw::fake_github {

namespace {

// Encodes by range, with six payload bits in each continuation byte. For example 0xE9 takes the
// two-byte branch and gives C3 A9, and 0x20AC takes the three-byte branch and gives E2 82 AC. The
// caller must pass no surrogates, since there is no check here.
void AppendUTF8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool IsNameStart(char c) { return c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a block string: common indentation and blank first and last
// lines removed, lines joined with line feeds.
std::string BlockStringValue(std::string_view raw) {
  std::vector<std::string> lines;
  std::string cur;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' || raw[i] == '\n') {
      // A carriage return with its line feed is one break; without this skip it would add an empty
      // line.
      if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      lines.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(raw[i]);
    }
  }
  // The text after the last break is a line too, so lines is never empty, even for an empty raw.
  lines.push_back(std::move(cur));
  auto indent_of = [](const std::string& l) { return l.find_first_not_of(" \t"); };
  // npos is the largest size_t, so it serves as "no indentation seen yet" in the std::min below.
  size_t common = std::string::npos;
  // Starts at 1 because the first line follows the opening quotes directly and its indentation
  // says nothing about the block. Blank lines are left out too, or a short one would lower the
  // common indentation.
  for (size_t i = 1; i < lines.size(); ++i) {
    size_t ind = indent_of(lines[i]);
    if (ind != std::string::npos) common = std::min(common, ind);
  }
  if (common != std::string::npos) {
    // A blank line may be shorter than the common indentation, hence the clamp. With lines "", "
    // a", "      b" and "  ", common is 4, the last line becomes empty, and the result after
    // trimming is "a\n  b".
    for (size_t i = 1; i < lines.size(); ++i) lines[i].erase(0, std::min(common, lines[i].size()));
  }
  auto blank = [&](const std::string& l) { return indent_of(l) == std::string::npos; };
  size_t first = 0, last = lines.size();
  while (first < last && blank(lines[first])) ++first;
  while (last > first && blank(lines[last - 1])) --last;
  std::string out;
  for (size_t i = first; i < last; ++i) {
    if (i > first) out.push_back('\n');
    out += lines[i];
  }
  return out;
}

}  // namespace

GqlLexer::GqlLexer(std::string_view src) : src_(src) {}

GqlResult<GqlToken> GqlLexer::Next() {
  SkipIgnored();
  GqlToken t;
  // Columns count bytes, not characters, from 1: with line_start_ 10 and pos_ 12 the column is 3.
  // This must come after SkipIgnored(), which may change the line.
  t.loc = {line_, static_cast<int>(pos_ - line_start_) + 1};
  // The token's default kind is kEnd, so the end of input still carries a position, and further
  // calls give the same answer.
  if (pos_ >= src_.size()) return t;
  char c = src_[pos_];
  if (src_.substr(pos_, 3) == "...") {
    pos_ += 3;
    return GqlToken{GqlTok::kPunct, "...", t.loc};
  }
  if (std::string_view("!$&()[]{}:=@|").find(c) != std::string_view::npos) {
    ++pos_;
    return GqlToken{GqlTok::kPunct, std::string(1, c), t.loc};
  }
  if (IsNameStart(c)) {
    size_t start = pos_;
    while (pos_ < src_.size() && IsNameChar(src_[pos_])) ++pos_;
    return GqlToken{GqlTok::kName, std::string(src_.substr(start, pos_ - start)), t.loc};
  }
  if (c == '-' || IsDigit(c)) return Number(t.loc);
  // Must be tested before the single quote, or the three quotes would be read as an empty string
  // followed by the start of another.
  if (src_.substr(pos_, 3) == "\"\"\"") return BlockString(t.loc);
  if (c == '"') return String(t.loc);
  return std::unexpected(GqlError{
      Sprintf("Parse error on %q (UNKNOWN_CHAR) at [%d, %d]", std::string(1, c), t.loc.line, t.loc.column), t.loc});
}

// `next` is the index of the first byte of the new line, so callers move pos_ past the whole line
// break first.
void GqlLexer::NewLine(size_t next) {
  ++line_;
  line_start_ = next;
}

// A comment is consumed only up to its line break, which the next turn of the loop handles so that
// the line is still counted. A byte order mark is accepted between any two tokens, not just at the
// start.
void GqlLexer::SkipIgnored() {
  while (pos_ < src_.size()) {
    char c = src_[pos_];
    if (c == ' ' || c == '\t' || c == ',') {
      ++pos_;
    } else if (c == '\n') {
      NewLine(++pos_);
    } else if (c == '\r') {
      ++pos_;
      if (pos_ < src_.size() && src_[pos_] == '\n') ++pos_;
      NewLine(pos_);
    } else if (c == '#') {
      while (pos_ < src_.size() && src_[pos_] != '\n' && src_[pos_] != '\r') ++pos_;
    } else if (src_.substr(pos_, 3) == "\xEF\xBB\xBF") {
      pos_ += 3;
    } else {
      return;
    }
  }
}

GqlError GqlLexer::ErrorAt(std::string_view what, GqlLocation loc) const {
  return GqlError{Sprintf("%s at [%d, %d]", what, loc.line, loc.column), loc};
}

GqlResult<GqlToken> GqlLexer::Number(GqlLocation loc) {
  size_t start = pos_;
  bool is_float = false;
  if (src_[pos_] == '-') ++pos_;
  // Consumes a run of digits and returns its length, so 0 means that a required digit is missing.
  auto digits = [&] {
    size_t s = pos_;
    while (pos_ < src_.size() && IsDigit(src_[pos_])) ++pos_;
    return pos_ - s;
  };
  size_t int_start = pos_;
  // A lone 0 is valid but a leading zero is not: "0" and "-0" pass, "01" fails. int_start lies
  // after the sign, so the sign does not affect the length test.
  if (digits() == 0 || (src_[int_start] == '0' && pos_ - int_start > 1)) {
    return std::unexpected(ErrorAt("Parse error on invalid number", loc));
  }
  if (pos_ < src_.size() && src_[pos_] == '.') {
    ++pos_;
    is_float = true;
    if (digits() == 0) return std::unexpected(ErrorAt("Parse error on invalid number", loc));
  }
  if (pos_ < src_.size() && (src_[pos_] == 'e' || src_[pos_] == 'E')) {
    ++pos_;
    is_float = true;
    if (pos_ < src_.size() && (src_[pos_] == '+' || src_[pos_] == '-')) ++pos_;
    if (digits() == 0) return std::unexpected(ErrorAt("Parse error on invalid number", loc));
  }
  // Without this check "12ab" would split into the number 12 and the name ab, and "1.2.3" would
  // fail later with a less direct message.
  if (pos_ < src_.size() && (IsNameStart(src_[pos_]) || src_[pos_] == '.')) {
    return std::unexpected(ErrorAt("Parse error on invalid number", loc));
  }
  return GqlToken{is_float ? GqlTok::kFloat : GqlTok::kInt, std::string(src_.substr(start, pos_ - start)), loc};
}

// Bytes other than escapes are copied unchanged, so UTF-8 in the source passes through. A raw line
// break ends the string with an error, which is why no line counting is needed here.
GqlResult<GqlToken> GqlLexer::String(GqlLocation loc) {
  ++pos_;
  std::string out;
  while (true) {
    if (pos_ >= src_.size() || src_[pos_] == '\n' || src_[pos_] == '\r') {
      return std::unexpected(ErrorAt("Unterminated string", loc));
    }
    char c = src_[pos_++];
    if (c == '"') break;
    if (c != '\\') {
      out.push_back(c);
      continue;
    }
    if (pos_ >= src_.size()) return std::unexpected(ErrorAt("Unterminated string", loc));
    char e = src_[pos_++];
    switch (e) {
      case '"': out.push_back('"'); break;
      case '\\': out.push_back('\\'); break;
      case '/': out.push_back('/'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'u': {
        auto cp = Hex4();
        if (!cp) return std::unexpected(ErrorAt("Bad unicode escape in string", loc));
        uint32_t v = *cp;
        if (v >= 0xD800 && v <= 0xDBFF) {
          // A high surrogate must be followed by an escaped low surrogate.
          if (src_.substr(pos_, 2) != "\\u") return std::unexpected(ErrorAt("Bad unicode escape in string", loc));
          pos_ += 2;
          auto lo = Hex4();
          if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) {
            return std::unexpected(ErrorAt("Bad unicode escape in string", loc));
          }
          // Each surrogate carries ten bits. For D83D followed by DE00 this is 0x10000 + (0x3D <<
          // 10) + 0x200 = 0x1F600.
          v = 0x10000 + ((v - 0xD800) << 10) + (*lo - 0xDC00);
        } else if (v >= 0xDC00 && v <= 0xDFFF) {
          return std::unexpected(ErrorAt("Bad unicode escape in string", loc));
        }
        AppendUTF8(out, v);
        break;
      }
      default: return std::unexpected(ErrorAt("Bad escape in string", loc));
    }
  }
  return GqlToken{GqlTok::kString, std::move(out), loc};
}

// Reads exactly four hex digits and moves pos_ only on success. Parsing into an unsigned type
// rejects a sign, and the check of `end` rejects a partial match such as "12G4".
std::optional<uint32_t> GqlLexer::Hex4() {
  if (pos_ + 4 > src_.size()) return std::nullopt;
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(src_.data() + pos_, src_.data() + pos_ + 4, v, 16);
  if (ec != std::errc() || end != src_.data() + pos_ + 4) return std::nullopt;
  pos_ += 4;
  return v;
}

// Collects the raw text first, because indentation can be judged only once all the lines are
// known. Backslashes are ordinary characters here, except in front of three quotes.
GqlResult<GqlToken> GqlLexer::BlockString(GqlLocation loc) {
  pos_ += 3;
  std::string raw;
  while (true) {
    if (pos_ >= src_.size()) return std::unexpected(ErrorAt("Unterminated string", loc));
    if (src_.substr(pos_, 3) == "\"\"\"") {
      pos_ += 3;
      break;
    }
    // Must be handled before the backslash is copied as a plain character, or the quotes after it
    // would close the string on the next turn.
    if (src_.substr(pos_, 4) == "\\\"\"\"") {
      raw += "\"\"\"";
      pos_ += 4;
      continue;
    }
    char c = src_[pos_++];
    raw.push_back(c);
    // SkipIgnored() never sees these line breaks, so they are counted here to keep later positions
    // right. For a carriage return and line feed pair only the line feed counts.
    if (c == '\n' || (c == '\r' && (pos_ >= src_.size() || src_[pos_] != '\n'))) NewLine(pos_);
  }
  return GqlToken{GqlTok::kString, BlockStringValue(raw), loc};
}

}  // namespace nw::fake_github
