/*
 * Sorts lines of a pull request into inside, outside or unknown from its parsed patches, and cuts
 * a list of body sizes into consecutive review groups in a single greedy pass.
 */
#include "notewright/review_batches.h"

namespace nw::notewright {

DiffIndex::DiffIndex(const github::PullRequestFiles& files) : complete_(files.Complete) {
  for (const github::GithubPullRequestFile& f : files.Files) {
    // Creates the entry even when no patch can be read, so a listed file stays distinct from one
    // the listing did not name.
    FileLines& entry = files_[f.Filename];
    // A patch this program cannot read says nothing; GitHub decides then.
    Result<CommentableLines> parsed = f.Patch ? ParsePatch(*f.Patch) : Result<CommentableLines>(Fail("no patch"));
    if (parsed) {
      entry.read.Merge(*parsed);
    } else {
      entry.unreadPart = true;
    }
  }
}

DiffPlace DiffIndex::Where(std::string_view path, int64_t line) const {
  auto it = files_.find(path);
  if (it == files_.end()) return complete_ ? DiffPlace::kOutsideDiff : DiffPlace::kUnknown;
  if (it->second.read.Contains(line)) return DiffPlace::kInDiff;
  return it->second.unreadPart ? DiffPlace::kUnknown : DiffPlace::kOutsideDiff;
}

bool DiffIndex::InOneHunk(std::string_view path, int64_t first, int64_t last) const {
  auto it = files_.find(path);
  return it != files_.end() && it->second.read.InOneHunk(first, last);
}

std::vector<size_t> SplitIntoReviews(const std::vector<size_t>& bodySizes) {
  std::vector<size_t> groups;
  size_t count = 0, bytes = 0;
  for (size_t size : bodySizes) {
    // Testing count first keeps an oversized item from closing an empty group: sizes of 2 MiB and
    // 10 bytes give the groups {1, 1}.
    if (count > 0 && (count == kMaxReviewComments || bytes + size > kMaxReviewBodyBytes)) {
      groups.push_back(count);
      count = 0;
      bytes = 0;
    }
    ++count;
    bytes += size;
  }
  if (count > 0) groups.push_back(count);
  return groups;
}

}  // namespace nw::notewright
