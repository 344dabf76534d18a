#pragma once
// GitHub's GraphQL endpoint over the fake's state: the request body is read
// ({"query", "variables", "operationName"}), the document runs against the
// served part of GitHub's schema, and the answer carries exactly the
// selected fields in GitHub's shapes (fullDatabaseId as a JSON string,
// cursor pagination with pageInfo, NOT_FOUND errors beside null data).

#include <string>
#include <string_view>
#include <vector>

#include "fake_github/http.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// Answers one authenticated GraphQL request from `viewer` (a login).
// `web_base` is the server's own origin, for url fields. A mutation on a node
// id of `failNodes` fails as a field (kFieldFailureMessage) and changes
// nothing. The caller holds the state's lock; mutations change `state`.
HttpResponse HandleGraphQL(FakeState& state, std::string_view viewer, std::string_view web_base,
                           const std::string& body, const std::vector<std::string>& failNodes = {});

}  // namespace nw::fake_github
