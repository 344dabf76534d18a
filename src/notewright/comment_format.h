#pragma once
// The texts the program writes on a pull request and reads back on later runs:
// the three-line comment header with its hidden UID marker, and the markdown
// table of "table" findings. (Record::ColumnsID and CommentTable::ToMarkdownTable
// are declared with the records in state.h and defined in comment_format.cc.)

#include <optional>
#include <string>
#include <string_view>

#include "notewright/state.h"

namespace nw::notewright {

// The third header line. Every comment this program writes carries it; a
// comment without it is never treated as the program's own.
inline constexpr std::string_view kManagedMarker =
    "<!-- Comment managed by Git Notewright, do not modify! -->";

// The three-line comment header (each line ended by a line feed) naming the
// reporter `from` and carrying `uid` in a hidden marker; both inserted as is.
[[nodiscard]] std::string commentHeader(std::string_view from, std::string_view uid);

struct UIDAndFrom {
  std::string UID;   // empty when the body holds no UID marker
  std::string From;  // empty when the body holds no reporter line
};

// Reads the UID and the reporter from a comment body: each is the group of the
// leftmost match of its pattern, searched independently, on any line.
[[nodiscard]] UIDAndFrom parseUIDAndFrom(std::string_view body);

// Whether some line of `body` is exactly the managed-comment marker (a
// trailing carriage return tolerated, for comments edited on other systems).
[[nodiscard]] bool holdsManagedMarker(std::string_view body);

// Parses the markdown table of a comment body back into a table: the
// description between the header and the first table line, the heads without
// the status column, and the rows (trimmed, all unresolved). Returns
// std::nullopt when no line begins and ends with "|". Never fails otherwise.
[[nodiscard]] std::optional<CommentTable> parseTableFromComment(std::string_view body);

// Whether the issue's table may be posted: it has heads and records (an
// absent table counts as empty) and every record has one column per head.
// Logs the reason at warning level when not.
[[nodiscard]] bool isIssueTableValid(const NotewrightIssue& issue);

}  // namespace nw::notewright
