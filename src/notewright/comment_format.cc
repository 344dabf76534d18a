#include "notewright/comment_format.h"

#include <algorithm>
#include <functional>
#include <unordered_set>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "log/exported.h"

namespace nw::notewright {
namespace {

constexpr std::string_view kFromPrefix = "#### Automated PR Comment From ";
constexpr std::string_view kUIDOpen = "<!-- ";
constexpr std::string_view kUIDClose = " -->";
constexpr std::string_view kStatusHead = "Resolved / Filtered Out";
constexpr std::string_view kShortStatusHead = "Resolved";
constexpr std::string_view kResolvedMark = ":white_check_mark:";
constexpr std::string_view kOpenMark = ":grey_exclamation:";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";     // …
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // U+FFFD
constexpr std::string_view kLineBreak = "<br>";

// The only character references the header escape writes or reads.
struct Reference {
  std::string_view text;
  char ch;
};
constexpr Reference kReferences[] = {
    {"&#10;", '\n'}, {"&#13;", '\r'}, {"&#38;", '&'}, {"&#60;", '<'}, {"&#62;", '>'},
};

const Reference* ReferenceAt(std::string_view s) {
  for (const Reference& r : kReferences) {
    if (s.starts_with(r.text)) return &r;
  }
  return nullptr;
}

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

// The byte offsets at which a character starts, and the text's end.
std::vector<size_t> CharBoundaries(std::string_view s) {
  std::vector<size_t> out;
  size_t i = 0;
  while (i < s.size()) {
    out.push_back(i);
    bool space = false;
    i += CharAt(s.substr(i), &space);
  }
  out.push_back(s.size());
  return out;
}

// The longest prefix of `text`, cut at a character boundary, whose rendering
// `render(prefix + "…")` takes at most `limit` bytes on GitHub. Rendering
// grows with the prefix, so a binary search finds it.
std::string CutToFit(std::string_view text, size_t limit, const std::function<std::string(std::string_view)>& render) {
  const std::vector<size_t> bounds = CharBoundaries(text);
  auto fits = [&](size_t k) {
    std::string cut(text.substr(0, bounds[k]));
    cut += kEllipsis;
    return sizeOnGitHub(render(cut)) <= limit;
  };
  size_t lo = 0;
  size_t hi = bounds.size() - 1;
  if (!fits(0)) return std::string();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string cut(text.substr(0, bounds[lo]));
  cut += kEllipsis;
  return cut;
}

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

std::string RenderDescription(std::string_view description) {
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

// The head line and the separator line of canonical heads.
std::string RenderHeadLines(const std::vector<std::string>& heads) {
  std::string out;
  AppendRow(out, heads, kStatusHead);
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

std::string RenderRow(const Record& r) {
  std::string out;
  AppendRow(out, r.Columns, r.resolved ? kResolvedMark : kOpenMark);
  return out;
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

std::string NoteLine(size_t hidden) {
  if (hidden == 1) {
    return Sprintf("1 open row is not shown: the comment would be longer than the %d characters GitHub allows.\n",
                   kMaxCommentSize);
  }
  return Sprintf("%d open rows are not shown: the comment would be longer than the %d characters GitHub allows.\n",
                 hidden, kMaxCommentSize);
}

}  // namespace

size_t sizeOnGitHub(std::string_view text) {
  size_t size = text.size();
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    char32_t cp = 0;
    size_t len = 1;
    if (utf8::Decode(text.substr(i), &cp, &len)) {
      i += len;
    } else {
      size += kReplacement.size() - 1;
      ++i;
    }
  }
  return size;
}

std::string sanitizeUTF8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    size_t len = 1;
    if (static_cast<unsigned char>(text[i]) < 0x80 || utf8::Decode(text.substr(i), &cp, &len)) {
      out.append(text.substr(i, len));
    } else {
      out += kReplacement;
    }
    i += len;
  }
  return out;
}

std::string escapeHeaderText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view before = text.substr(0, i);
    switch (c) {
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      case '&': out += ReferenceAt(text.substr(i)) ? "&#38;" : "&"; break;
      case '<': out += text.substr(i + 1).starts_with("!--") ? "&#60;" : "<"; break;
      case '>':
        // "-->" ends an HTML comment, and so does "--!>".
        out += before.ends_with("--") || before.ends_with("--!") ? "&#62;" : ">";
        break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeHeaderText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      if (const Reference* r = ReferenceAt(text.substr(i))) {
        out += r->ch;
        i += r->text.size();
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string commentHeader(std::string_view from, std::string_view uid) {
  std::string escapedFrom = escapeHeaderText(from);
  if (sizeOnGitHub(escapedFrom) > kMaxHeaderFromSize) {
    escapedFrom = escapeHeaderText(CutToFit(from, kMaxHeaderFromSize, escapeHeaderText));
  }
  return Sprintf("%s%s\n%s%s%s\n%s\n", kFromPrefix, escapedFrom, kUIDOpen, escapeHeaderText(uid), kUIDClose,
                 kManagedMarker);
}

bool headerCarries(std::string_view uid) { return sizeOnGitHub(escapeHeaderText(uid)) <= kMaxHeaderUIDSize; }

std::optional<UIDAndFrom> readCommentHeader(std::string_view body) {
  size_t pos = 0;
  auto next_line = [&](std::string_view* line) {
    if (pos > body.size()) return false;
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    *line = body.substr(pos, end - pos);
    pos = end + 1;
    if (line->ends_with('\r')) line->remove_suffix(1);
    return true;
  };
  std::string_view from_line;
  std::string_view uid_line;
  std::string_view marker_line;
  if (!next_line(&from_line) || !next_line(&uid_line) || !next_line(&marker_line)) return std::nullopt;
  if (!from_line.starts_with(kFromPrefix) || marker_line != kManagedMarker) return std::nullopt;
  if (uid_line.size() < kUIDOpen.size() + kUIDClose.size() || !uid_line.starts_with(kUIDOpen) ||
      !uid_line.ends_with(kUIDClose)) {
    return std::nullopt;
  }
  from_line.remove_prefix(kFromPrefix.size());
  uid_line = uid_line.substr(kUIDOpen.size(), uid_line.size() - kUIDOpen.size() - kUIDClose.size());
  return UIDAndFrom{sanitizeUTF8(unescapeHeaderText(uid_line)), sanitizeUTF8(unescapeHeaderText(from_line))};
}

UIDAndFrom parseUIDAndFrom(std::string_view body) {
  std::optional<UIDAndFrom> header = readCommentHeader(body);
  return header ? *std::move(header) : UIDAndFrom{};
}

std::string canonicalCell(std::string_view text) {
  if (PlainCell(text)) return std::string(text);
  const std::string valid = sanitizeUTF8(text);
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
  const std::string valid = sanitizeUTF8(text);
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
  std::string out = RenderDescription(t.Description);
  out += '\n';
  out += RenderHeadLines(t.Heads);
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

std::optional<TableComment> renderTableComment(std::string_view header, const CommentTable& table) {
  const CommentTable t = canonicalTable(table);
  std::string description = RenderDescription(t.Description);
  if (description.size() > kMaxDescriptionSize) {
    description = RenderDescription(CutToFit(t.Description, kMaxDescriptionSize, RenderDescription));
  }
  std::string fixed(header);
  fixed += description;
  fixed += '\n';
  fixed += RenderHeadLines(t.Heads);
  const size_t fixed_size = sizeOnGitHub(fixed);

  std::vector<std::string> rows;
  rows.reserve(t.Records.size());
  size_t all_size = 0;
  size_t open_size = 0;
  size_t open_count = 0;
  for (const Record& r : t.Records) {
    rows.push_back(RenderRow(r));
    all_size += rows.back().size();
    if (!r.resolved) {
      open_size += rows.back().size();
      ++open_count;
    }
  }
  // The note is reserved at its longest, so what fits does not depend on how
  // many rows end up hidden.
  const size_t note_reserve = 1 + NoteLine(open_count + 2).size();
  if (fixed_size + note_reserve > kMaxCommentSize) return std::nullopt;

  TableComment out;
  out.body = std::move(fixed);
  if (fixed_size + all_size <= kMaxCommentSize) {
    for (const std::string& r : rows) out.body += r;
    return out;
  }
  if (fixed_size + open_size <= kMaxCommentSize) {
    // Leave out the oldest resolved rows until the rest fits.
    size_t excess = fixed_size + all_size - kMaxCommentSize;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (excess > 0 && t.Records[i].resolved) {
        excess -= std::min(excess, rows[i].size());
        ++out.droppedRows;
        continue;
      }
      out.body += rows[i];
    }
    return out;
  }
  // The open rows alone are too many: show each in order while it fits.
  size_t budget = kMaxCommentSize - fixed_size - note_reserve;
  for (size_t i = 0; i < rows.size(); ++i) {
    if (t.Records[i].resolved) {
      ++out.droppedRows;
    } else if (rows[i].size() <= budget) {
      budget -= rows[i].size();
      out.body += rows[i];
    } else {
      ++out.hiddenRows;
    }
  }
  out.body += '\n';
  out.body += NoteLine(out.hiddenRows);
  return out;
}

std::string renderReviewComment(std::string_view header, std::string_view comment) {
  const size_t header_size = sizeOnGitHub(header);
  if (header_size + sizeOnGitHub(comment) <= kMaxCommentSize) return std::string(header) + std::string(comment);
  const std::string note =
      Sprintf("\n\n(The rest of this comment is not shown: it would be longer than the %d characters GitHub allows.)",
              kMaxCommentSize);
  const std::string valid = sanitizeUTF8(comment);
  const size_t budget = kMaxCommentSize - std::min(kMaxCommentSize, header_size + note.size());
  size_t cut = 0;
  for (size_t b : CharBoundaries(valid)) {
    if (b > budget) break;
    cut = b;
  }
  return std::string(header) + valid.substr(0, cut) + note;
}

bool isIssueTableValid(const NotewrightIssue& issue) {
  const CommentTable empty;
  const CommentTable& table = issue.CommentTable ? *issue.CommentTable : empty;
  if (table.Heads.empty() || table.Records.empty()) {
    log::Warnf("Empty table records of issue %s from %s", issue.UID, issue.From);
    return false;
  }
  for (const Record& r : table.Records) {
    if (r.Columns.size() != table.Heads.size()) {
      log::Warnf("The record column count does not match the head count of issue %s from %s: %d vs %d", issue.UID,
                 issue.From, r.Columns.size(), table.Heads.size());
      return false;
    }
  }
  std::vector<std::string> heads;
  heads.reserve(table.Heads.size());
  for (const std::string& h : table.Heads) heads.push_back(canonicalCell(h));
  std::string head_line;
  AppendRow(head_line, heads, kStatusHead);
  if (sizeOnGitHub(head_line) > kMaxHeadLineSize) {
    log::Warnf("The heads of issue %s from %s take %d bytes, more than the %d a table comment can give them", issue.UID,
               issue.From, sizeOnGitHub(head_line), kMaxHeadLineSize);
    return false;
  }
  return true;
}

}  // namespace nw::notewright
