#pragma once
// Where findings lie relative to a pull request's diff, read by the importer
// itself: when the token may only read, notewright is stopped before it
// could tell, and the gate still needs to know.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "base/error.h"
#include "importer/finding_record.h"

namespace nw::importer {

// The UIDs of the review-comment findings whose line lies outside the diff
// of pull request `number`, as its changed files (every page GitHub serves)
// tell. A finding in a file whose patch GitHub does not send is not outside:
// GitHub would decide, as it would for notewright. Fails when the files
// cannot be listed.
[[nodiscard]] Result<std::set<std::string>> FindingsOutsideDiff(apiclient::APIClientImpl& client,
                                                                std::string_view owner, std::string_view repo,
                                                                std::string_view accessToken, int64_t number,
                                                                const std::vector<FindingRecord>& findings);

}  // namespace nw::importer
