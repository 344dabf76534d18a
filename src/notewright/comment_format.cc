#include "notewright/comment_format.h"

#include <re2/re2.h>

#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "log/exported.h"

namespace nw::notewright {
namespace {

constexpr std::string_view kStatusHead = "Resolved / Filtered Out";
constexpr std::string_view kShortStatusHead = "Resolved";
constexpr std::string_view kResolvedMark = ":white_check_mark:";
constexpr std::string_view kOpenMark = ":grey_exclamation:";

// Latin-1 so that `.` takes any byte but the line feed, invalid UTF-8 included:
// a marker is read back whatever bytes the UID holds.
RE2::Options PatternOptions() {
  RE2::Options o;
  o.set_encoding(RE2::Options::EncodingLatin1);
  o.set_log_errors(false);
  return o;
}

const RE2& commentUIDRegex() {
  static const RE2 re("<!-- (.+) -->", PatternOptions());
  return re;
}

const RE2& commentFromRegex() {
  static const RE2 re("#### Automated PR Comment From (.+)", PatternOptions());
  return re;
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
    case U'\t': case U'\n': case U'\v': case U'\f': case U'\r': case U' ':
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F:
    case 0x205F: case 0x3000:
      return true;
    default:
      return c >= 0x2000 && c <= 0x200A;
  }
}

// Removes leading and trailing Unicode white space. Bytes that are not valid
// UTF-8 count as content.
std::string_view TrimSpace(std::string_view s) {
  size_t first = s.size();
  size_t last_end = 0;
  size_t i = 0;
  while (i < s.size()) {
    char32_t cp = 0;
    size_t len = 1;
    const bool valid = utf8::Decode(s.substr(i), &cp, &len);
    if (!valid) len = 1;
    if (!valid || !IsUnicodeSpace(cp)) {
      if (first == s.size()) first = i;
      last_end = i + len;
    }
    i += len;
  }
  if (first == s.size()) return s.substr(0, 0);
  return s.substr(first, last_end - first);
}

void AppendRow(std::string& out, const std::vector<std::string>& cells, std::string_view last) {
  out += "| ";
  for (const std::string& c : cells) {
    out += c;
    out += " | ";
  }
  out += last;
  out += " |\n";
}

bool IsTableLine(std::string_view line) {
  return !line.empty() && line.front() == '|' && line.back() == '|';
}

}  // namespace

std::string Record::ColumnsID() const {
  // Each column with its byte length in front, so that the identity decodes
  // back into exactly one column list: ("ab","c") and ("a","bc") differ.
  std::string id;
  for (const std::string& c : Columns) {
    id += std::to_string(c.size());
    id += ':';
    id += c;
  }
  return id;
}

std::string CommentTable::ToMarkdownTable() const {
  std::string out = Description;
  out += "\n";
  AppendRow(out, Heads, kStatusHead);
  auto separator = [&out](size_t head_len) {
    out += '|';
    out.append(head_len + 2, '-');
  };
  for (const std::string& h : Heads) separator(h.size());
  separator(kStatusHead.size());
  out += "|\n";
  for (const Record& r : Records) AppendRow(out, r.Columns, r.resolved ? kResolvedMark : kOpenMark);
  return out;
}

std::string commentHeader(std::string_view from, std::string_view uid) {
  return Sprintf("#### Automated PR Comment From %s\n<!-- %s -->\n%s\n", from, uid, kManagedMarker);
}

UIDAndFrom parseUIDAndFrom(std::string_view body) {
  UIDAndFrom out;
  const re2::StringPiece text(body.data(), body.size());
  std::string group;
  if (RE2::PartialMatch(text, commentUIDRegex(), &group)) out.UID = group;
  group.clear();
  if (RE2::PartialMatch(text, commentFromRegex(), &group)) out.From = group;
  return out;
}

bool holdsManagedMarker(std::string_view body) {
  for (std::string_view line : SplitAll(body, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line == kManagedMarker) return true;
  }
  return false;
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
    for (size_t i = 3; i < table_start; ++i) {
      if (i > 3) table.Description += '\n';
      table.Description += lines[i];
    }
  }

  for (std::string_view piece : SplitAll(table_lines[0], '|')) {
    std::string_view head = TrimSpace(piece);
    if (!head.empty()) table.Heads.emplace_back(head);
  }
  bool removed_status = false;
  if (table.Heads.size() >= 2 &&
      (table.Heads.back() == kStatusHead || table.Heads.back() == kShortStatusHead)) {
    table.Heads.pop_back();
    removed_status = true;
  }

  // The second table line is the separator line, whatever it holds.
  for (size_t i = 2; i < table_lines.size(); ++i) {
    const std::vector<std::string_view> pieces = SplitAll(TrimSpace(table_lines[i]), '|');
    if (pieces.size() <= 2) continue;
    Record row;
    for (size_t p = 1; p + 1 < pieces.size(); ++p) row.Columns.emplace_back(TrimSpace(pieces[p]));
    if (removed_status && row.Columns.size() > 1) row.Columns.pop_back();
    table.Records.push_back(std::move(row));
  }
  return table;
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
      log::Warnf("The record column count does not match the head count of issue %s from %s: %d vs %d",
                 issue.UID, issue.From, r.Columns.size(), table.Heads.size());
      return false;
    }
  }
  return true;
}

}  // namespace nw::notewright
