// The whole input is a comment body as read back from GitHub. Its header and
// table are parsed, the table is rendered into a new comment with the header
// built from what was parsed, and that comment is parsed again: the program
// relies on reading back what it wrote, so the second parse must give the same
// description, heads and rows (rows come back unresolved either way), and the
// same UID and reporter wherever the header can carry them.
//
// Which tables survive rendering follows from the format: a parsed head or
// cell never holds "|" or a line feed (the parser splits at both), so those
// always render into the same cells. A table without heads does not: its head
// line renders as the status head alone, which then reads as an ordinary head.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/property.h"
#include "notewright/comment_format.h"
#include "notewright/state.h"

namespace {

using nw::notewright::CommentTable;

bool HoldsCellBreak(std::string_view s) { return s.find_first_of("|\n") != std::string_view::npos; }

bool SurvivesRendering(const CommentTable& t) {
  if (t.Heads.empty()) return false;
  for (const std::string& h : t.Heads)
    if (HoldsCellBreak(h)) return false;
  for (const auto& r : t.Records)
    for (const std::string& c : r.Columns)
      if (HoldsCellBreak(c)) return false;
  return true;
}

// Whether `s` holds a UID marker ("<!-- ", at least one byte, " -->") on its
// own. A reporter that does is read as the UID, since the reporter line comes
// first in the header.
bool HoldsUIDMarker(std::string_view s) {
  const size_t open = s.find("<!-- ");
  return open != std::string_view::npos && s.find(" -->", open + 6) != std::string_view::npos;
}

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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  using namespace nw::notewright;

  const UIDAndFrom header = parseUIDAndFrom(body);
  (void)holdsManagedMarker(body);
  const std::optional<CommentTable> table = parseTableFromComment(body);
  if (!table) return 0;
  for (const auto& r : table->Records) {
    if (r.resolved) nw::fuzz::Violated("a parsed row is marked resolved");
  }
  if (!SurvivesRendering(*table)) return 0;

  const std::string written = commentHeader(header.From, header.UID) + table->ToMarkdownTable();
  const std::optional<CommentTable> reread = parseTableFromComment(written);
  if (!reread) nw::fuzz::Violated("a rendered table is not found again", written);
  if (reread->Description != table->Description) {
    nw::fuzz::Violated("the description changed", reread->Description, table->Description);
  }
  if (reread->Heads != table->Heads) nw::fuzz::Violated("the heads changed", Heads(*reread), Heads(*table));
  if (Rows(*reread) != Rows(*table)) nw::fuzz::Violated("the rows changed", Rows(*reread), Rows(*table));

  // An empty UID or reporter leaves its header line without a match, so the
  // search goes on into the other lines; only non-empty ones must come back.
  const UIDAndFrom reheader = parseUIDAndFrom(written);
  if (!header.From.empty() && reheader.From != header.From) {
    nw::fuzz::Violated("the reporter changed", reheader.From, header.From);
  }
  if (!header.UID.empty() && !HoldsUIDMarker(header.From) && reheader.UID != header.UID) {
    nw::fuzz::Violated("the UID changed", reheader.UID, header.UID);
  }
  if (!holdsManagedMarker(written)) nw::fuzz::Violated("a written comment lacks the managed marker", written);
  return 0;
}
