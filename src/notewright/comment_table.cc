#include "notewright/comment_table.h"

#include <functional>
#include <unordered_set>

#include "base/utf8.h"

namespace nw::notewright {
namespace {

constexpr std::string_view kStatusHead = "Resolved / Filtered Out";
constexpr std::string_view kShortStatusHead = "Resolved";
constexpr std::string_view kResolvedMark = ":white_check_mark:";
constexpr std::string_view kOpenMark = ":grey_exclamation:";
constexpr std::string_view kLineBreak = "<br>";

// Splits at every `sep`; n separators give n+1 pieces (an empty text gives one
// empty piece).
std::vector<std::string_view> SplitAll(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

bool IsUnicodeSpace(char32_t c) {
  switch (c) {
    case U'\t':
    case U'\n':
    case U'\v':
    case U'\f':
    case U'\r':
    case U' ':
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

// The length of the character at the start of `s` (1 for a byte that is not
// valid UTF-8); whether it is Unicode white space.
size_t CharAt(std::string_view s, bool* space) {
  char32_t cp = 0;
  size_t len = 1;
  if (!utf8::Decode(s, &cp, &len)) {
    *space = false;
    return 1;
  }
  *space = IsUnicodeSpace(cp);
  return len;
}

// Removes leading and trailing Unicode white space. Bytes that are not valid
// UTF-8 count as content.
std::string_view TrimSpace(std::string_view s) {
  size_t first = s.size();
  size_t last_end = 0;
  size_t i = 0;
  while (i < s.size()) {
    bool space = false;
    const size_t len = CharAt(s.substr(i), &space);
    if (!space) {
      if (first == s.size()) first = i;
      last_end = i + len;
    }
    i += len;
  }
  if (first == s.size()) return s.substr(0, 0);
  return s.substr(first, last_end - first);
}

bool IsTableLine(std::string_view line) { return !line.empty() && line.front() == '|' && line.back() == '|'; }

// A cell or head as it stands between two pipes of a table line: a "|" is
// written "\|", with the backslashes right before it doubled (so "a\|b"
// becomes "a\\\|b"), and a line feed is written "<br>". GitHub's tables
// read "\|" as a pipe inside the cell and show "<br>" as a line break.
// Other backslashes are written as they are.
void AppendEscapedCell(std::string& out, std::string_view cell) {
  size_t backslashes = 0;
  for (char c : cell) {
    if (c == '\\') {
      out += c;
      ++backslashes;
      continue;
    }
    if (c == '|') {
      out.append(backslashes, '\\');
      out += "\\|";
    } else if (c == '\n') {
      out += kLineBreak;
    } else {
      out += c;
    }
    backslashes = 0;
  }
}

// Splits a table line at the pipes that are not escaped (preceded by an even
// number of backslashes, none included).
std::vector<std::string_view> SplitCells(std::string_view line) {
  std::vector<std::string_view> out;
  size_t start = 0;
  size_t backslashes = 0;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '|' && backslashes % 2 == 0) {
      out.push_back(line.substr(start, i - start));
      start = i + 1;
    }
    backslashes = c == '\\' ? backslashes + 1 : 0;
  }
  out.push_back(line.substr(start));
  return out;
}

// Reverses AppendEscapedCell for one piece of a split line, in canonical form.
std::string UnescapeCell(std::string_view piece) {
  piece = TrimSpace(piece);
  if (piece.find('\\') == std::string_view::npos) return canonicalCell(piece);
  std::string out;
  out.reserve(piece.size());
  size_t i = 0;
  while (i < piece.size()) {
    if (piece[i] != '\\') {
      out += piece[i++];
      continue;
    }
    size_t j = i;
    while (j < piece.size() && piece[j] == '\\') ++j;
    const size_t run = j - i;
    if (j < piece.size() && piece[j] == '|') {
      // Inside a piece a pipe always follows an odd run: half of the rest
      // are the text's backslashes.
      out.append(run / 2, '\\');
      out += '|';
      i = j + 1;
    } else {
      out.append(run, '\\');
      i = j;
    }
  }
  return canonicalCell(out);
}

// The cells of a table line: every piece between its outer pipes.
std::vector<std::string> RowCells(std::string_view line) {
  const std::vector<std::string_view> pieces = SplitCells(line);
  std::vector<std::string> cells;
  if (pieces.size() <= 2) return cells;
  cells.reserve(pieces.size() - 2);
  for (size_t p = 1; p + 1 < pieces.size(); ++p) cells.push_back(UnescapeCell(pieces[p]));
  return cells;
}

// A description line that would read as a table line (it begins and ends
// with "|" once its leading backslashes are set aside) gets one more
// backslash in front; GitHub shows "\|" as "|".
bool LooksLikeTableLine(std::string_view line) {
  const size_t first = line.find_first_not_of('\\');
  return first != std::string_view::npos && IsTableLine(line.substr(first));
}

std::string UnescapeDescriptionLine(std::string_view line) {
  if (line.starts_with('\\') && LooksLikeTableLine(line)) line.remove_prefix(1);
  return std::string(line);
}

void AppendRow(std::string& out, const std::vector<std::string>& cells, std::string_view last) {
  out += "| ";
  for (const std::string& c : cells) {
    AppendEscapedCell(out, c);
    out += " | ";
  }
  out += last;
  out += " |\n";
}

// Whether `s` is already canonical as a cell, checked without copying: plain
// ASCII without CR or "<", and no white space at either end.
bool PlainCell(std::string_view s) {
  for (char c : s) {
    if (c == '\r' || c == '<' || static_cast<unsigned char>(c) >= 0x80) return false;
  }
  auto space = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  return s.empty() || (!space(s.front()) && !space(s.back()));
}

// The identity of a row whose cells are canonical already (see ColumnsID).
std::string CanonicalID(const std::vector<std::string>& cells) {
  std::string id;
  for (const std::string& c : cells) {
    id += std::to_string(c.size());
    id += ':';
    id += c;
  }
  return id;
}

}  // namespace

std::string canonicalCell(std::string_view text) {
  if (PlainCell(text)) return std::string(text);
  const std::string valid = utf8::Repair(text);
  std::string broken;
  broken.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    const char c = valid[i];
    if (c == '\r') {
      broken += '\n';
      if (i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
    } else if (c == '<' && std::string_view(valid).substr(i).starts_with(kLineBreak)) {
      broken += '\n';
      i += kLineBreak.size() - 1;
    } else {
      broken += c;
    }
  }
  return std::string(TrimSpace(broken));
}

std::string canonicalDescription(std::string_view text) {
  const std::string valid = utf8::Repair(text);
  std::string out;
  out.reserve(valid.size());
  for (size_t i = 0; i < valid.size(); ++i) {
    if (valid[i] != '\r') {
      out += valid[i];
      continue;
    }
    out += '\n';
    if (i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
  }
  return out;
}

CommentTable canonicalTable(const CommentTable& table) {
  CommentTable out;
  out.Description = canonicalDescription(table.Description);
  out.Heads.reserve(table.Heads.size());
  for (const std::string& h : table.Heads) out.Heads.push_back(canonicalCell(h));
  out.Records.reserve(table.Records.size());
  // The rows kept so far, by index, compared by their canonical columns
  // (which is what their identities compare).
  const auto hash = [&out](size_t i) {
    size_t h = out.Records[i].Columns.size();
    for (const std::string& c : out.Records[i].Columns) h = h * 31 + std::hash<std::string>()(c);
    return h;
  };
  const auto same = [&out](size_t a, size_t b) { return out.Records[a].Columns == out.Records[b].Columns; };
  std::unordered_set<size_t, decltype(hash), decltype(same)> seen(table.Records.size(), hash, same);
  for (const Record& r : table.Records) {
    Record& row = out.Records.emplace_back();
    row.resolved = r.resolved;
    row.Columns.reserve(r.Columns.size());
    for (const std::string& c : r.Columns) row.Columns.push_back(canonicalCell(c));
    if (!seen.insert(out.Records.size() - 1).second) out.Records.pop_back();
  }
  return out;
}

std::string renderTableDescription(std::string_view description) {
  std::string out;
  out.reserve(description.size() + 1);
  bool first = true;
  for (std::string_view line : SplitAll(description, '\n')) {
    if (!first) out += '\n';
    first = false;
    if (LooksLikeTableLine(line)) out += '\\';
    out += line;
  }
  return out;
}

std::string renderTableHeadLine(const std::vector<std::string>& heads) {
  std::string out;
  AppendRow(out, heads, kStatusHead);
  return out;
}

std::string renderTableSeparatorLine(const std::vector<std::string>& heads) {
  // As many dashes as each head takes in bytes, and two for its blanks.
  std::string out;
  for (const std::string& h : heads) {
    std::string escaped;
    AppendEscapedCell(escaped, h);
    out += '|';
    out.append(escaped.size() + 2, '-');
  }
  out += '|';
  out.append(kStatusHead.size() + 2, '-');
  out += "|\n";
  return out;
}

std::string renderTableRow(const Record& row) {
  std::string out;
  AppendRow(out, row.Columns, row.resolved ? kResolvedMark : kOpenMark);
  return out;
}

std::string Record::ColumnsID() const {
  // Each canonical column with its byte length in front, so that the
  // identity decodes back into exactly one column list: ("ab","c") and
  // ("a","bc") differ, and rows GitHub shows the same way share one.
  std::vector<std::string> canonical;
  canonical.reserve(Columns.size());
  for (const std::string& c : Columns) canonical.push_back(canonicalCell(c));
  return CanonicalID(canonical);
}

std::string CommentTable::ToMarkdownTable() const {
  const CommentTable t = canonicalTable(*this);
  std::string out = renderTableDescription(t.Description);
  out += '\n';
  out += renderTableHeadLine(t.Heads);
  out += renderTableSeparatorLine(t.Heads);
  for (const Record& r : t.Records) AppendRow(out, r.Columns, r.resolved ? kResolvedMark : kOpenMark);
  return out;
}

std::optional<CommentTable> parseTableFromComment(std::string_view body) {
  const std::vector<std::string_view> lines = SplitAll(body, '\n');
  std::vector<std::string_view> table_lines;
  size_t table_start = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (!IsTableLine(lines[i])) continue;
    if (table_lines.empty()) table_start = i;
    table_lines.push_back(lines[i]);
  }
  if (table_lines.empty()) return std::nullopt;

  CommentTable table;
  // The first three lines are the comment header; what stands between it and
  // the table is the description.
  if (table_start > 3) {
    std::string description;
    for (size_t i = 3; i < table_start; ++i) {
      if (i > 3) description += '\n';
      description += UnescapeDescriptionLine(lines[i]);
    }
    table.Description = canonicalDescription(description);
  }

  // Every head between the outer pipes counts, an empty one too, so a table
  // keeps its column count.
  table.Heads = RowCells(table_lines[0]);
  bool removed_status = false;
  if (table.Heads.size() >= 2 && (table.Heads.back() == kStatusHead || table.Heads.back() == kShortStatusHead)) {
    table.Heads.pop_back();
    removed_status = true;
  }

  // The second table line is the separator line, whatever it holds.
  table.Records.reserve(table_lines.size() > 2 ? table_lines.size() - 2 : 0);
  for (size_t i = 2; i < table_lines.size(); ++i) {
    Record row;
    row.Columns = RowCells(table_lines[i]);
    if (row.Columns.empty()) continue;
    if (removed_status && row.Columns.size() > 1) row.Columns.pop_back();
    table.Records.push_back(std::move(row));
  }
  return table;
}

}  // namespace nw::notewright
