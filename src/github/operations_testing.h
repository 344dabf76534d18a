#pragma once
// Test support of the operations' tests: the scripted loopback server, the
// recorded answers in testdata/ and the real client pointed at the server.

#include <memory>
#include <string>
#include <string_view>

#include "apiclient/api.h"
#include "apiclient/loopback_server.h"

namespace nw::github::testing {

using apiclient::testing::CannedResponse;
using apiclient::testing::LoopbackServer;
using apiclient::testing::RecordedRequest;

// The content of src/github/testdata/<name> (found through NW_SOURCE_DIR);
// fails the test and returns "" when it cannot be read.
std::string ReadTestdata(std::string_view name);

// The real client of the operations ("GitHub API") for `baseURL`, making one
// attempt per request so that each canned answer is asked for once (the
// client's own tests cover its retries of reads); fails the test and returns
// null when it cannot be made.
std::shared_ptr<apiclient::APIClientImpl> NewClient(const std::string& baseURL);

// A base URL at which nothing listens: a port that was bound and released.
std::string UnusedLoopbackURL();

}  // namespace nw::github::testing
