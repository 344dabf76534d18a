#pragma once
// Which lines of a changed file can take a review comment. GitHub accepts a
// comment on the head side ("RIGHT") only on lines that one of the file's
// hunks shows there: added lines and unchanged context lines. Deleted lines
// belong to the base side, and lines outside every hunk are not in the diff.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"

namespace nw::notewright {

// The head-side lines of one file's diff, as closed ranges of line numbers
// (1-based), sorted, neither overlapping nor touching; and the hunks they came
// in, which GitHub keeps apart even where they touch: a comment over several
// lines must lie within one.
class CommentableLines {
 public:
  [[nodiscard]] bool Contains(int64_t line) const;
  [[nodiscard]] const std::vector<std::pair<int64_t, int64_t>>& Ranges() const { return ranges_; }
  // Whether lines first..last (first <= last) lie in one hunk added with
  // AddHunk.
  [[nodiscard]] bool InOneHunk(int64_t first, int64_t last) const;

  // Adds the lines first..last (1 <= first <= last < INT64_MAX), merging
  // with what is there. Ranges that come in ascending order, as a patch's
  // hunks do, take constant time each; one that lands among earlier ranges
  // is merged where it belongs.
  void Add(int64_t first, int64_t last);
  // Adds the lines of one hunk, first..last, as Add does, and keeps the hunk:
  // one touching it stays apart, one overlapping it (a file listed twice)
  // joins it.
  void AddHunk(int64_t first, int64_t last);
  // Adds every line and hunk of `other`, in time linear in both.
  void Merge(const CommentableLines& other);

 private:
  // Joins `more` (sorted) into the hunks, merging those that overlap.
  void mergeHunks(const std::vector<std::pair<int64_t, int64_t>>& more);

  std::vector<std::pair<int64_t, int64_t>> ranges_;
  std::vector<std::pair<int64_t, int64_t>> hunks_;  // sorted, not overlapping
};

// Reads a file's patch as GitHub's pull-request file listing sends it: hunks,
// each a header "@@ -a[,b] +c[,d] @@[ section]" followed by its lines ("+"
// added, "-" deleted, " " context, "\" a remark such as "\ No newline at end
// of file"). An empty patch has no lines. Fails on text before the first
// header, a malformed header, a line of another kind inside a hunk, and a
// hunk whose lines do not match its header's counts, so that a patch this
// reader does not understand is never taken as saying where comments fit.
// Also fails, without reading it, on a patch longer than kMaxPatchBytes.
// Runs in time linear in the patch's length.
[[nodiscard]] Result<CommentableLines> ParsePatch(std::string_view patch);

// The longest patch read: 8 MiB, some hundred thousand changed lines, far
// beyond any diff GitHub shows in full. A longer one is not parsed, so its
// file counts as one whose diff is not known (GitHub decides there), and a
// hostile or broken listing cannot make the run work or grow without bound.
inline constexpr size_t kMaxPatchBytes = size_t{8} << 20;

}  // namespace nw::notewright
