// Placing findings in a pull request's diff from its changed files, through
// the real client over a scripted transport.

#include "importer/diff_places.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "apiclient/fake_transport.h"
#include "importer/test_records.h"

namespace nw::importer {
namespace {

using apiclient::testing::Answer;
using apiclient::testing::FakeTransport;
using ::testing::ElementsAre;
using testing::Finding;
using ::testing::HasSubstr;

// One scripted file list serves findings of several kinds, then a refused request shows how a
// failure comes back.
TEST(DiffPlacesTest, FindingsOutsideTheChangedLines) {
  auto transport = std::make_shared<FakeTransport>();
  // a.js: lines 3 and 4 added, 5 kept as context; logo.png without a patch.
  transport->On(0,
                {Answer{.status = 200,
                        .body = R"([{"filename":"a.js","status":"modified","patch":"@@ -2,2 +2,4 @@\n x\n+y\n+z\n w"},)"
                                R"({"filename":"logo.png","status":"added"}])"}});
  auto client = apiclient::testing::NewClientOver(transport, "GitHub API", "https://api.github.test");
  ASSERT_TRUE(client);
  const std::vector<FindingRecord> findings = {
      Finding(Level::kError, "a.js", 3, "added line", "in"),
      Finding(Level::kError, "a.js", 5, "context line", "context"),
      Finding(Level::kError, "a.js", 9, "unchanged far below", "below"),
      Finding(Level::kError, "b.js", 1, "a file the pull request leaves alone", "untouched"),
      Finding(Level::kError, "logo.png", 1, "no patch: GitHub decides", "binary"),
      Finding(Level::kError, "", 0, "a table row", ""),
  };
  auto outside = FindingsOutsideDiff(**client, "acme", "widgets", "t0k", 7, findings);
  ASSERT_TRUE(outside) << outside.error().Text();
  // The order is fixed by the std::set, not by the list above: "below" sorts before "untouched".
  EXPECT_THAT(*outside, ElementsAre("below", "untouched"));
  // Two files do not fill a page of 100, so no second page may be asked for.
  ASSERT_EQ(transport->Requests().size(), 1u);
  EXPECT_EQ(transport->Requests()[0].URL,
            "https://api.github.test/repos/acme/widgets/pulls/7/files?page=1&per_page=100");

  // The findings stay the same and only the answer differs, so the failure comes from the listing.
  auto refused = std::make_shared<FakeTransport>();
  refused->On(0, {Answer{.status = 404, .body = R"({"message":"Not Found"})"}});
  auto other = apiclient::testing::NewClientOver(refused, "GitHub API", "https://api.github.test");
  ASSERT_TRUE(other);
  auto failed = FindingsOutsideDiff(**other, "acme", "widgets", "t0k", 7, findings);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().Text(), HasSubstr("Not Found"));
}

}  // namespace
}  // namespace nw::importer
