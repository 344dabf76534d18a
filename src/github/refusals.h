#pragma once
// What GitHub's refusal (422) of a review comment or a review says was wrong,
// so that the caller can try once more another way: on another commit, or
// over fewer lines.

#include <string>
#include <vector>

#include "base/error.h"

namespace nw::github {

// The texts of the "errors" entries of the 422 answer behind `err`: an
// object's field and message, a plain text as it is. Empty for another
// status, and for an error that carries no answer.
[[nodiscard]] std::vector<std::string> RefusalTexts(const Error& err);

// Whether GitHub refused the comment or review because its commit is not one
// of the pull request's (an entry names the commit, as
// "pull_request_review_thread.end_commit_oid" or "Commit id ... is not part
// of the pull request" do).
[[nodiscard]] bool CommitRefused(const Error& err);

// Whether GitHub refused where the comment was placed: its line outside the
// diff, or its start line outside the diff or the line's hunk.
[[nodiscard]] bool PlacementRefused(const Error& err);

}  // namespace nw::github
