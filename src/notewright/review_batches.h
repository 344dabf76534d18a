#pragma once
// Batched posting: where each review-comment finding can go, from the pull
// request's changed files, and how the findings that fit the diff are split
// into reviews of bounded size.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "github/review_operations.h"
#include "notewright/diff_lines.h"

namespace nw::notewright {

// GitHub takes reviews of a hundred comments; a larger batch is split.
inline constexpr size_t kMaxReviewComments = 100;
// Comment bodies may each be 64 KiB; a review's request stays below this.
inline constexpr size_t kMaxReviewBodyBytes = size_t{1} << 20;

// Where a finding's file and line lie relative to the pull request's diff.
enum class DiffPlace {
  kInDiff,       // a head-side line of a hunk: it can join a review
  kOutsideDiff,  // GitHub would refuse a comment there
  kUnknown,      // no patch to tell (binary, too large, not understood): post it alone and let GitHub decide
};

// The commentable lines of every changed file.
class DiffIndex {
 public:
  // Reads each file's patch. A file without a patch, or with one that does
  // not parse, is unknown; a file missing from an incomplete listing too. A
  // file listed more than once takes the lines of all its entries; when one
  // of them has no readable patch, its lines outside the others' are
  // unknown.
  explicit DiffIndex(const ::nw::github::PullRequestFiles& files);

  [[nodiscard]] DiffPlace Where(std::string_view path, int64_t line) const;
  // How many distinct files the listing named.
  [[nodiscard]] size_t FileCount() const { return files_.size(); }
  // Whether a file the listing did not name is outside the diff.
  [[nodiscard]] bool Complete() const { return complete_; }
  // Takes the listing as partial (the pull request counts more files), so
  // that a file it did not name is unknown.
  void MarkIncomplete() { complete_ = false; }
  // Whether lines first..last of `path` lie in one hunk of a patch that was
  // read, so that one comment can span them.
  [[nodiscard]] bool InOneHunk(std::string_view path, int64_t first, int64_t last) const;

 private:
  struct FileLines {
    CommentableLines read;    // the lines of the entries whose patch was read
    bool unreadPart = false;  // some entry's patch is absent or was not read
  };
  std::map<std::string, FileLines, std::less<>> files_;
  bool complete_ = true;
};

// Splits items of the given body sizes, in order, into consecutive groups of
// at most kMaxReviewComments items and kMaxReviewBodyBytes bytes (an item
// larger than that alone forms its own group). Returns each group's size.
[[nodiscard]] std::vector<size_t> SplitIntoReviews(const std::vector<size_t>& bodySizes);

}  // namespace nw::notewright
