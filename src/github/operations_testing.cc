/*
 * Test helpers that report trouble as a test failure and still return a value, "" or null. A
 * caller has to check that value before going on, because ADD_FAILURE and EXPECT_TRUE do not leave
 * the calling test.
 */
#include "github/operations_testing.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "apiclient/client.h"
#include "base/platform.h"

namespace nw::github::testing {

std::string ReadTestdata(std::string_view name) {
  const char* root = std::getenv("NW_SOURCE_DIR");
  if (root == nullptr) {
    ADD_FAILURE() << "NW_SOURCE_DIR is not set";
    return "";
  }
  auto text = platform::ReadFile(std::string(root) + "/src/github/testdata/" + std::string(name));
  if (!text) {
    ADD_FAILURE() << text.error().Text();
    return "";
  }
  return *text;
}

std::string UnusedLoopbackURL() {
  // The URL string is built before `released` is destroyed at the end of the scope, so the caller
  // holds the address of a server that is already gone.
  LoopbackServer released;
  return released.URL();
}

std::shared_ptr<apiclient::APIClientImpl> NewClient(const std::string& baseURL) {
  auto client = apiclient::New("GitHub API", baseURL, {apiclient::WithReadRetries({.MaxRetries = 0})});
  EXPECT_TRUE(client.has_value()) << client.error().Text();
  return client.has_value() ? *client : nullptr;
}

}  // namespace nw::github::testing
