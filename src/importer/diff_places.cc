/*
 * Indexes the changed files of a pull request once, then asks that index about each finding and
 * gathers the UIDs in a sorted set.
 */
#include "importer/diff_places.h"

#include "github/review_operations.h"
#include "notewright/review_batches.h"

namespace nw::importer {

Result<std::set<std::string>> FindingsOutsideDiff(apiclient::APIClientImpl& client, std::string_view owner,
                                                  std::string_view repo, std::string_view accessToken, int64_t number,
                                                  const std::vector<FindingRecord>& findings) {
  auto files = github::GitHubListPullRequestFiles(client, owner, repo, accessToken, number);
  if (!files) return Fail(files.error());
  const notewright::DiffIndex diff(*files);
  std::set<std::string> out;
  for (const FindingRecord& f : findings) {
    if (f.uid.empty() || f.line <= 0) continue;
    if (diff.Where(f.file, f.line) == notewright::DiffPlace::kOutsideDiff) out.insert(f.uid);
  }
  return out;
}

}  // namespace nw::importer
