// Two properties the program relies on to read back what it wrote, for any
// input. The first byte picks one:
//
// - Even: the rest is a comment body as read back from GitHub. Its header
//   and table are parsed, rendered into a new comment with the header built
//   from what was parsed, and parsed again: the second parse must give the
//   same reporter, UID, description, heads and rows, and rendering again the
//   same bytes (an unchanged table is never rewritten).
// - Odd: the rest holds arbitrary texts, separated by 0x1E: reporter, UID,
//   description, then heads and cells (the second byte picks the number of
//   heads). The header must read back as exactly the reporter and UID; the
//   table must parse back as its canonical form and render again into the
//   same bytes; the body fitted to GitHub's limit must stay within it, and
//   the rows it does not show, merged back as the next run merges them, must
//   give the same body again.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/utf8.h"
#include "fuzz/property.h"
#include "notewright/comment_body.h"
#include "notewright/comment_header.h"
#include "notewright/comment_size.h"
#include "notewright/comment_table.h"
#include "notewright/state.h"

namespace {

using nw::notewright::CommentTable;
using nw::notewright::Record;

std::string Rows(const CommentTable& t) {
  std::string out;
  for (const auto& r : t.Records) {
    out += nw::Sprintf("%d:", r.Columns.size());
    for (const std::string& c : r.Columns) out += nw::Sprintf(" %q", c);
    out += '\n';
  }
  return out;
}

std::string Heads(const CommentTable& t) {
  std::string out;
  for (const std::string& h : t.Heads) out += nw::Sprintf("%q ", h);
  return out;
}

void ExpectSameTable(const CommentTable& got, const CommentTable& want, std::string_view body) {
  if (got.Description != want.Description) {
    nw::fuzz::Violated("the description changed", got.Description, want.Description);
  }
  if (got.Heads != want.Heads) nw::fuzz::Violated("the heads changed", Heads(got), Heads(want));
  if (Rows(got) != Rows(want)) nw::fuzz::Violated("the rows changed", Rows(got), Rows(want));
  for (const auto& r : got.Records) {
    if (r.resolved) nw::fuzz::Violated("a parsed row is marked resolved", body);
  }
}

void ExpectHeader(std::string_view body, std::string_view from, std::string_view uid) {
  using namespace nw::notewright;
  const std::optional<UIDAndFrom> got = readCommentHeader(body);
  if (!got) nw::fuzz::Violated("a written header is not read back", body);
  if (got->UID != nw::utf8::Repair(uid)) nw::fuzz::Violated("the UID changed", got->UID, nw::utf8::Repair(uid));
  if (got->From != nw::utf8::Repair(from))
    nw::fuzz::Violated("the reporter changed", got->From, nw::utf8::Repair(from));
}

// A comment body from outside: what parses must survive a rewrite.
void BodyRoundTrip(std::string_view body) {
  using namespace nw::notewright;
  const std::optional<UIDAndFrom> header = readCommentHeader(body);
  std::optional<CommentTable> table = parseTableFromComment(body);
  if (!table) return;
  // The status column only exists below a head line with at least one head.
  if (table->Heads.empty()) return;
  const UIDAndFrom names = header.value_or(UIDAndFrom{"u", "f"});
  // The reporter is cut when long; only a short one must come back whole.
  if (sizeOnGitHub(escapeHeaderText(names.From)) > kMaxHeaderFromSize) return;

  const std::string written = commentHeader(names.From, names.UID) + table->ToMarkdownTable();
  ExpectHeader(written, names.From, names.UID);
  const std::optional<CommentTable> reread = parseTableFromComment(written);
  if (!reread) nw::fuzz::Violated("a rendered table is not found again", written);
  ExpectSameTable(*reread, nw::notewright::canonicalTable(*table), written);
  if (commentHeader(names.From, names.UID) + reread->ToMarkdownTable() != written) {
    nw::fuzz::Violated("rendering what was parsed changed the comment", written);
  }
}

std::vector<std::string_view> Fields(std::string_view s) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t pos = s.find('\x1e', start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

// Arbitrary texts: headers and tables built from them must read back.
void TextsRoundTrip(std::string_view data) {
  using namespace nw::notewright;
  if (data.empty()) return;
  const size_t width = 1 + static_cast<unsigned char>(data[0]) % 4;
  const std::vector<std::string_view> fields = Fields(data.substr(1));
  auto field = [&](size_t i) { return i < fields.size() ? fields[i] : std::string_view(); };

  const std::string_view from = field(0);
  const std::string_view uid = field(1);
  const std::string header = commentHeader(from, uid);
  if (sizeOnGitHub(escapeHeaderText(from)) <= kMaxHeaderFromSize) {
    ExpectHeader(header + std::string(field(2)), from, uid);
  } else {
    const std::optional<UIDAndFrom> got = readCommentHeader(header);
    if (!got || got->UID != nw::utf8::Repair(uid)) nw::fuzz::Violated("a header with a cut reporter lost its UID");
    if (commentHeader(got->From, got->UID) != nw::utf8::Repair(header)) {
      nw::fuzz::Violated("a cut reporter is cut again", commentHeader(got->From, got->UID), header);
    }
  }

  CommentTable table;
  table.Description = std::string(field(2));
  for (size_t h = 0; h < width; ++h) table.Heads.emplace_back(field(3 + h));
  for (size_t i = 3 + width; i < fields.size();) {
    Record row;
    for (size_t c = 0; c < width; ++c, ++i) row.Columns.emplace_back(field(i));
    table.Records.push_back(std::move(row));
  }

  const std::string body = header + table.ToMarkdownTable();
  const std::optional<CommentTable> parsed = parseTableFromComment(body);
  if (!parsed) nw::fuzz::Violated("a rendered table is not found", body);
  ExpectSameTable(*parsed, canonicalTable(table), body);
  if (header + parsed->ToMarkdownTable() != body) nw::fuzz::Violated("rendering what was parsed changed it", body);

  // Fitted to GitHub's limit, and stable: the next run merges the rows the
  // comment does not show back in after the rows it shows.
  const std::optional<TableComment> fitted = renderTableComment(header, table);
  if (!fitted) return;
  if (sizeOnGitHub(fitted->body) > kMaxCommentSize) nw::fuzz::Violated("a table comment is over the limit");
  std::optional<CommentTable> shown = parseTableFromComment(fitted->body);
  if (!shown) nw::fuzz::Violated("a fitted table is not found", fitted->body);
  std::set<std::string> ids;
  for (const Record& r : shown->Records) ids.insert(r.ColumnsID());
  for (const Record& r : canonicalTable(table).Records) {
    if (!ids.contains(r.ColumnsID())) shown->Records.push_back(r);
  }
  const std::optional<TableComment> again = renderTableComment(commentHeader(from, uid), *shown);
  if (!again || again->body != fitted->body) {
    nw::fuzz::Violated("an unchanged table was fitted differently", again ? again->body : "", fitted->body);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  if (input[0] % 2 == 0) {
    BodyRoundTrip(input.substr(1));
  } else {
    TextsRoundTrip(input.substr(1));
  }
  return 0;
}
