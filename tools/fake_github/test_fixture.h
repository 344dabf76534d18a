#pragma once
// Shared by the fake's tests: a server started in process with a small
// seeded state, and a client that talks to it over loopback.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "base/json_writer.h"
#include "fake_github/server.h"

namespace nw::fake_github {

// Two accounts (nw-bot and alice), one pull request acme/widgets#7 with a
// diff, three issue comments and two review threads by both accounts.
inline constexpr std::string_view kSeed = R"({
  "tokens": {"bot-token": "nw-bot", "alice-token": "alice"},
  "pulls": [{
    "owner": "acme", "repo": "widgets", "number": 7, "headSha": "abc123",
    "diff": {"src/a.cc": [10, 11, 12], "src/b.cc": [3]},
    "issueComments": [
      {"id": 101, "author": "nw-bot", "body": "bot says"},
      {"id": 102, "author": "alice", "body": "alice says"},
      {"id": 103, "author": "nw-bot", "body": "bot again"}
    ],
    "reviewThreads": [
      {"id": "T1", "path": "src/a.cc", "line": 10,
       "comments": [{"id": 201, "author": "nw-bot", "body": "first"}, {"id": 202, "author": "alice", "body": "reply"}]},
      {"id": "T2", "path": "src/b.cc", "line": 3, "startLine": 2, "outdated": true,
       "comments": [{"id": 203, "author": "alice", "body": "alice thread"}]}
    ]
  }]
})";

class FakeGithubTest : public ::testing::Test {
 public:
  static httplib::Headers Auth(const std::string& token = "bot-token") {
    return {{"Authorization", "Bearer " + token}, {"Accept", "application/vnd.github+json"}};
  }

  // A GraphQL request body with the document as its one member.
  static std::string QueryBody(std::string_view document) {
    JsonBuilder b;
    b.BeginObject().Key("query").String(document).EndObject();
    return b.Take();
  }

 protected:
  void SetUp() override { StartServer(Layout::kGitHubCom); }

  void StartServer(Layout layout) {
    server_.reset();
    auto started = FakeGithub::Start(layout);
    ASSERT_TRUE(started) << started.error().Text();
    server_ = std::move(*started);
    Status seeded = server_->Seed(kSeed);
    ASSERT_TRUE(seeded) << seeded.error().Text();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->Port());
  }

  // POSTs a document to the GraphQL endpoint and returns the answer body.
  std::string GraphQL(std::string_view document, const std::string& token = "bot-token",
                      const std::string& path = "/graphql") {
    auto res = client_->Post(path.c_str(), Auth(token), QueryBody(document), "application/json");
    if (!res) return "transport error";
    if (res->status != 200) return "status " + std::to_string(res->status) + ": " + res->body;
    return res->body;
  }

  std::unique_ptr<FakeGithub> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace nw::fake_github
