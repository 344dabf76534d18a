/*
 * Fits a table or a review comment into kMaxCommentSize as GitHub counts it. For a table, the
 * header, description and head lines are measured first and the rows share the room that is left,
 * resolved rows being given up before open ones. A review comment has no rows to give up, so its
 * text is cut at the end and a note is appended.
 */
#include "notewright/comment_body.h"

#include <algorithm>
#include <vector>

#include "base/format.h"
#include "base/utf8.h"
#include "notewright/comment_size.h"
#include "notewright/comment_table.h"

namespace nw::notewright {
namespace {

// The plural text is the longer one, so the reserve below asks for a count of at least two.
std::string NoteLine(size_t hidden) {
  if (hidden == 1) {
    return Sprintf("1 open row is not shown: the comment would be longer than the %d characters GitHub allows.\n",
                   kMaxCommentSize);
  }
  return Sprintf("%d open rows are not shown: the comment would be longer than the %d characters GitHub allows.\n",
                 hidden, kMaxCommentSize);
}

}  // namespace

std::optional<TableComment> renderTableComment(std::string_view header, const CommentTable& table) {
  const CommentTable t = canonicalTable(table);
  std::string description = renderTableDescription(t.Description);
  if (description.size() > kMaxDescriptionSize) {
    // The cut is made in the canonical text and rendered again, since rendering can add
    // backslashes and the limit is on the rendered bytes.
    description = renderTableDescription(cutToFit(t.Description, kMaxDescriptionSize, renderTableDescription));
  }
  std::string fixed(header);
  fixed += description;
  fixed += '\n';
  fixed += renderTableHeadLine(t.Heads);
  fixed += renderTableSeparatorLine(t.Heads);
  const size_t fixed_size = sizeOnGitHub(fixed);

  std::vector<std::string> rows;
  rows.reserve(t.Records.size());
  size_t all_size = 0;
  size_t open_size = 0;
  size_t open_count = 0;
  for (const Record& r : t.Records) {
    rows.push_back(renderTableRow(r));
    // Canonical cells are valid UTF-8, so their byte length is also their size on GitHub.
    all_size += rows.back().size();
    if (!r.resolved) {
      open_size += rows.back().size();
      ++open_count;
    }
  }
  // The note is reserved at its longest, so what fits does not depend on how
  // many rows end up hidden.
  const size_t note_reserve = 1 + NoteLine(open_count + 2).size();
  // This also keeps the budget subtraction for the open rows from wrapping below zero.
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
        // The last row dropped may be larger than what is still to be saved; min stops the
        // unsigned count at zero.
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
  // The empty line ends the Markdown table, so the note is not shown as a row.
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
  // Repaired before the cut, because an invalid byte counts as three on GitHub while the budget
  // counts bytes.
  const std::string valid = utf8::Repair(comment);
  const size_t budget = kMaxCommentSize - std::min(kMaxCommentSize, header_size + note.size());
  return std::string(header) + std::string(cutToBytes(valid, budget)) + note;
}

}  // namespace nw::notewright
