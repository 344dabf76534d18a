#pragma once
// Whole comment bodies, header included, within GitHub's size limit
// (kMaxCommentSize): a table comment leaves out rows, a review comment is cut
// with a note, so that no finding is lost to the limit and no table grows
// past it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "notewright/state.h"

namespace nw::notewright {

// A table's description is cut to this many bytes, with "…" at the end.
inline constexpr size_t kMaxDescriptionSize = 16384;
// A table whose head line is longer than this cannot be posted.
inline constexpr size_t kMaxHeadLineSize = 8192;

// A table comment body within GitHub's limit.
struct TableComment {
  std::string body;
  size_t hiddenRows = 0;   // open rows left out for want of room
  size_t droppedRows = 0;  // resolved rows left out for want of room
};

// The body of a table comment: `header` followed by the table rendered from
// its canonical form. When that would be longer than kMaxCommentSize, the
// oldest resolved rows (the first ones) are left out until it fits; when the
// open rows alone do not fit, every resolved row is left out, the open rows
// are shown in order as long as each still fits, and a plain line after the
// table says how many are not shown and why. The result depends only on the
// header and the table, so the same table gives the same body on every run.
// Returns std::nullopt when even the table without rows does not fit (heads
// or header too long).
[[nodiscard]] std::optional<TableComment> renderTableComment(std::string_view header, const CommentTable& table);

// The body of a review comment: `header` followed by `comment`, cut with a
// note when it would be longer than kMaxCommentSize.
[[nodiscard]] std::string renderReviewComment(std::string_view header, std::string_view comment);

}  // namespace nw::notewright
