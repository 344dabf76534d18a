// The program against a fake GitHub that misbehaves: server errors, a
// connection dropped mid-body, bodies that are cut short, not JSON or of
// another type, a redirect to another server, and an answer that never comes.
// Whatever the fault, the run ends in time with the error line and exit code
// the program documents, writes the state file back exactly as a run without
// the fault would, and never shows the token.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "apiclient/client.h"
#include "apiclient/loopback_server.h"
#include "base/format.h"
#include "base/json_writer.h"
#include "base/platform.h"
#include "base/strings.h"
#include "fake_github/server.h"
#include "fake_github/state.h"
#include "fault_rules.h"
#include "harness.h"
#include "log/logger.h"
#include "log/mock_logger.h"
#include "notewright/state.h"
#include "notewright/workflow.h"
#include "sdk/sdk.h"

namespace nw::e2e {
namespace {

using apiclient::testing::LoopbackServer;
using apiclient::testing::RecordedRequest;
using fake_github::FaultRule;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::SizeIs;
using ::testing::StartsWith;
using namespace std::chrono_literals;

constexpr std::string_view kReviewCommentsPath = "/repos/acme/widgets/pulls/7/comments";
constexpr std::string_view kIssueCommentsPath = "/repos/acme/widgets/issues/7/comments";

// GitHub's words for an answer that took too long.
constexpr std::string_view kTimeoutMessage =
    "We couldn't respond to your request in time. Sorry about that. Please try resubmitting your request and "
    "contact us if the problem persists.";

constexpr std::string_view kHtmlPage = "<html><body><h1>502 Bad Gateway</h1></body></html>\n";

// A rule that answers the first request matching method, path and body text
// once, and is spent afterwards.
FaultRule Once(std::string_view method, std::string_view path, std::string_view bodyContains = "") {
  return Matching(method, path, bodyContains, 1);
}

FaultRule Dropped(FaultRule rule) {
  rule.Drop = true;
  return rule;
}

// Another web server on loopback, the target of the fake's redirects. It
// answers like GitHub: 401 "Requires authentication" without a token, and as
// if the request had succeeded with one, so a token that travels along also
// changes the run's outcome. The server records what it receives.
void AnswerLikeGitHub(httplib::Server& http) {
  auto handle = [](const httplib::Request& req, httplib::Response& res) {
    if (!req.has_header("Authorization")) {
      res.status = 401;
      res.set_content(R"({"message":"Requires authentication","documentation_url":"https://docs.github.com/rest"})",
                      "application/json; charset=utf-8");
    } else if (req.method == "GET") {
      res.status = 200;
      res.set_content(R"({"id":1,"number":7,"state":"open","title":"t","head":{"ref":"feature","sha":"abc123"}})",
                      "application/json; charset=utf-8");
    } else {
      res.status = 201;
      res.set_content(R"({"id":1})", "application/json; charset=utf-8");
    }
  };
  http.Get(".*", handle);
  http.Post(".*", handle);
}

class FaultTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    if (HasFatalFailure()) return;
    foreign_ = std::make_unique<LoopbackServer>(LoopbackServer::Serving::kAfterRoutes);
    AnswerLikeGitHub(foreign_->http());
    foreign_->Start();
  }
  void TearDown() override {
    foreign_.reset();
    EndToEndTest::TearDown();
  }

  std::string ForeignURL(std::string_view host, std::string_view path) const {
    return Sprintf("http://%s:%d%s", host, foreign_->port(), path);
  }

  // No request that reached the second server carried the token, in the
  // Authorization header or anywhere else.
  void ExpectNoTokenAbroad() const {
    for (const RecordedRequest& req : foreign_->Requests()) {
      for (const auto& [name, value] : req.headers) {
        EXPECT_FALSE(EqualFold(name, "Authorization")) << req.method << " " << req.target;
        EXPECT_THAT(value, Not(HasSubstr(kBotToken))) << name;
      }
      EXPECT_THAT(req.body, Not(HasSubstr(kBotToken)));
    }
  }

  std::unique_ptr<LoopbackServer> foreign_;
};

// A failed pull-request lookup (or a failed listing right after it) ends the
// run with one error line and code 1, after exactly the requests named,
// nothing posted: a 502, 503 or 504 or a transport failure of these reads
// only after three attempts (a passing one is mended by the retry).
TEST_F(FaultTest, FailedLookupEndsTheRun) {
  // The findings already have their comments, so a run without a fault
  // reads and writes nothing; the comment text exercises the state file's
  // escaping.
  StartServer(Seed({{"T-s1", "nw-bot", Header("lint", "s1") + "Avoid magic numbers.", 10}},
                   {{501, "nw-bot", TableBody("t1", {{"R1", "a.cc"}}, {false})}}));
  Inputs in;
  in.issues = {StringIssue("s1", "src/a.cc", 10, "Prefer \"constexpr\" to <#define> & co \u2014 Gr\u00fc\u00dfe"),
               TableIssue("t1", {{"R1", "a.cc"}})};
  const std::string expectedState = ExpectedStateFile(in);

  const std::string lookup = Sprint("GET ", kLookupPath, " ");
  const std::string failed = "ERROR: Get Pull Request '7' of 'acme/widgets' error: ";
  const std::string undecodable = failed + "Get the details of a pull request - error decoding data for response: ";
  const std::string unauthenticated =
      "ERROR: authentication failure - please check if the value configured for \"github.user.token\" is valid: "
      "Requires authentication: Received unexpected response status code '401 Unauthorized' from GitHub API";
  struct Case {
    std::string name;
    std::optional<FaultRule> fault;
    std::string line;  // the run's only log line; none when empty
    bool exact;        // false: `line` is a prefix, the rest is libcurl's or the JSON reader's wording
    std::vector<std::string> received;
    size_t redirected = 0;                   // requests that reached the second server
    std::vector<std::string> clientLines{};  // the client's retry lines
  };
  const FaultRule onLookup = Once("GET", kLookupPath);
  // A read fails for good only when every one of its three attempts fails.
  auto thrice = [](FaultRule rule) {
    rule.Times = 3;
    return rule;
  };
  const std::vector<std::string> retriedTwice = {"Request to GitHub API service failed", "Retrying request in 1s",
                                                 "Request to GitHub API service failed", "Retrying request in 2s"};
  const std::vector<std::string> retriedOnce = {"Request to GitHub API service failed", "Retrying request in 1s"};
  const std::vector<std::string> lookupThrice = {lookup + "502", lookup + "502", lookup + "502"};
  const std::vector<Case> cases = {
      {"no fault", std::nullopt, "", true, {lookup + "200", "POST /graphql 200", "POST /graphql 200"}},
      {"500 with GitHub's message",
       WithAnswer(onLookup, 500, R"({"message":"Server Error"})"),
       failed + "Server Error: Received unexpected response status code '500 Internal Server Error' from GitHub API",
       true,
       {lookup + "500"}},
      {"502 without a body, three times", thrice(WithAnswer(onLookup, 502, "")),
       failed + "Received unexpected response status code '502 Bad Gateway' from GitHub API", true, lookupThrice, 0,
       retriedTwice},
      // A transient failure of the read is mended by trying again.
      {"503 with GitHub's message, once",
       WithAnswer(onLookup, 503, R"({"message":"Service Unavailable"})"),
       "",
       true,
       {lookup + "503", lookup + "200", "POST /graphql 200", "POST /graphql 200"},
       0,
       retriedOnce},
      {"504 with GitHub's message, once",
       WithAnswer(onLookup, 504, Sprintf(R"({"message":%s})", JSONText(kTimeoutMessage))),
       "",
       true,
       {lookup + "504", lookup + "200", "POST /graphql 200", "POST /graphql 200"},
       0,
       retriedOnce},
      // A proxy's error page: the body cannot be decoded, and that error
      // follows the status error.
      {"502 as an HTML page, three times",
       thrice(WithAnswer(onLookup, 502, kHtmlPage, {{"Content-Type", "text/html"}})),
       failed + "Received unexpected response status code '502 Bad Gateway' from GitHub API: Get the details of a "
                "pull request - error decoding data for response: Decoder not found for response content type "
                "text/html",
       true, lookupThrice, 0, retriedTwice},
      {"200 as an HTML page",
       WithAnswer(onLookup, 200, kHtmlPage, {{"Content-Type", "text/html; charset=utf-8"}}),
       undecodable + "Decoder not found for response content type text/html",
       true,
       {lookup + "200"}},
      {"connection dropped mid-body, three times",
       thrice(Dropped(onLookup)),
       failed + Sprintf("Get \"%s%s\": ", server_->ApiBaseURL(), kLookupPath),
       false,
       {lookup + "0", lookup + "0", lookup + "0"},
       0,
       retriedTwice},
      {"truncated JSON body",
       WithAnswer(onLookup, 200, R"({"id":1,"number":7,"state":"open","head":{"ref":"feature","sha":"abc1)"),
       undecodable + "invalid JSON",
       false,
       {lookup + "200"}},
      {"HTML under a JSON content type",
       WithAnswer(onLookup, 200, kHtmlPage),
       undecodable + "invalid JSON",
       false,
       {lookup + "200"}},
      {"302 to another port of this host",
       WithAnswer(onLookup, 302, "", {{"Location", ForeignURL("127.0.0.1", kLookupPath)}}),
       unauthenticated,
       true,
       {lookup + "302"},
       1},
      {"301 to another host name",
       WithAnswer(onLookup, 301, "", {{"Location", ForeignURL("localhost", kLookupPath)}}),
       unauthenticated,
       true,
       {lookup + "301"},
       1},
      // The resolution step's failure is passed on unchanged.
      {"502 on the review-thread listing, three times",
       thrice(WithAnswer(Once("POST", "/graphql"), 502, "")),
       "ERROR: Received unexpected response status code '502 Bad Gateway' from GitHub API",
       true,
       {lookup + "200", "POST /graphql 502", "POST /graphql 502", "POST /graphql 502"},
       0,
       retriedTwice},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) AddFault(*c.fault);
    server_->ClearRequests();
    const size_t foreignBefore = foreign_->Requests().size();

    RunResult r = Run(in);
    if (c.line.empty()) {
      EXPECT_EQ(r.code, 0);
      EXPECT_THAT(r.lines, IsEmpty());
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_THAT(r.lines, SizeIs(1)) << r.output;
      const std::string got = r.lines.empty() ? "" : r.lines[0];
      if (c.exact) {
        EXPECT_EQ(got, c.line);
      } else {
        EXPECT_THAT(got, StartsWith(c.line));
        EXPECT_GT(got.size(), c.line.size()) << "no reason given";
      }
    }
    EXPECT_THAT(Received(), ElementsAreArray(c.received));
    EXPECT_THAT(r.clientLines, ElementsAreArray(c.clientLines));
    EXPECT_EQ(foreign_->Requests().size() - foreignBefore, c.redirected);
    ExpectStateFileIntact(r, expectedState);
  }
  ExpectNoTokenAbroad();
  EXPECT_THAT(Writes(), IsEmpty());
}

// Every read comes before the first write, so a listing that fails after the
// threads were read ends the run with nothing written. A mend: the thread of
// a gone finding used to be resolved before the issue comments were listed,
// and such a run left a pull request cleaned in part.
TEST_F(FaultTest, AListingThatFailsAfterTheThreadsWereReadWritesNothing) {
  StartServer(Seed({{"T-gone", "nw-bot", Header("lint", "gone") + "Old.", 10}},
                   {{501, "nw-bot", TableBody("t1", {{"R1", "a.cc"}}, {false})}}));
  Inputs in;
  in.issues = {StringIssue("new", "src/a.cc", 11), TableIssue("t1", {{"R2", "b.cc"}})};
  // Only the issue-comment listing asks for fullDatabaseId.
  AddFault(WithAnswer(Once("POST", "/graphql", "fullDatabaseId"), 500, R"({"message":"Server Error"})"));

  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.lines, ElementsAreArray({"ERROR: Server Error: Received unexpected response status code '500 "
                                         "Internal Server Error' from GitHub API"}));
  EXPECT_THAT(Received(), ElementsAreArray({Sprint("GET ", kLookupPath, " 200"), std::string("POST /graphql 200"),
                                            std::string("POST /graphql 500")}));
  EXPECT_THAT(Writes(), IsEmpty());
  fake_github::PullRequest pr = Pull();
  ASSERT_THAT(pr.ReviewThreads, SizeIs(1));
  EXPECT_FALSE(pr.ReviewThreads[0].Resolved);
  ExpectStateFileIntact(r, ExpectedStateFile(in));

  // Once the listing answers, the same run makes all its writes.
  server_->ClearRequests();
  RunResult again = Run(in);
  EXPECT_EQ(again.code, 0) << again.output;
  EXPECT_THAT(Writes(), ElementsAreArray({std::string("POST /graphql"),
                                          std::string("PATCH /repos/acme/widgets/issues/comments/501"),
                                          Sprint("POST ", kReviewCommentsPath)}));
  EXPECT_TRUE(Pull().ReviewThreads[0].Resolved);
}

// A failed create is logged at error level and the run goes on with the next
// finding, whatever the failure; the run still ends with code 0.
TEST_F(FaultTest, FailedCreatesAreLoggedAndTheRunGoesOn) {
  StartServer(Seed({}, {}));
  const std::string review = "ERROR: Error while creating PR review comment for Issue Id ";
  const std::string table = "ERROR: Error while creating issue comment for for Issue Id ";
  const std::string unexpected = "Received unexpected response status code ";
  struct Case {
    std::string uid;
    bool isTable;
    FaultRule fault;   // Path and BodyContains are filled in below
    std::string line;  // the finding's log line
    bool exact;        // false: `line` is a prefix, the rest is libcurl's wording
  };
  const std::vector<Case> cases = {
      {"s500", false, WithAnswer({}, 500, R"({"message":"Server Error"})"),
       review + "s500: Server Error: " + unexpected + "'500 Internal Server Error' from GitHub API", true},
      {"t502", true, WithAnswer({}, 502, ""), table + "t502: " + unexpected + "'502 Bad Gateway' from GitHub API",
       true},
      {"s503", false, WithAnswer({}, 503, R"({"message":"Service Unavailable"})"),
       review + "s503: Service Unavailable: " + unexpected + "'503 Service Unavailable' from GitHub API", true},
      {"t504", true, WithAnswer({}, 504, Sprintf(R"({"message":%s})", JSONText(kTimeoutMessage))),
       table + "t504: " + Sprint(kTimeoutMessage) + ": " + unexpected + "'504 Gateway Timeout' from GitHub API", true},
      {"s-drop", false, Dropped({}),
       review + Sprintf("s-drop: Post \"%s%s\": ", server_->ApiBaseURL(), kReviewCommentsPath), false},
      // 307 keeps the method and the body, so the comment itself travels.
      {"s-moved", false, WithAnswer({}, 307, "", {{"Location", ForeignURL("127.0.0.1", kReviewCommentsPath)}}),
       review + "s-moved: Requires authentication: " + unexpected + "'401 Unauthorized' from GitHub API", true},
  };
  Inputs in;
  std::vector<std::string> lines;
  std::vector<std::string> writes;
  for (const Case& c : cases) {
    FaultRule rule = c.fault;
    rule.Method = "POST";
    rule.Path = std::string(c.isTable ? kIssueCommentsPath : kReviewCommentsPath);
    rule.BodyContains = c.uid;  // the comment's header carries it
    rule.Times = 1;
    AddFault(rule);
    in.issues.push_back(c.isTable ? TableIssue(c.uid, {{"R-" + c.uid, "a.cc"}}) : StringIssue(c.uid, "src/a.cc", 10));
    lines.push_back(c.line);
    writes.push_back(Sprint("POST ", rule.Path));
  }
  in.issues.push_back(StringIssue("s-ok", "src/a.cc", 12));
  writes.push_back(Sprint("POST ", kReviewCommentsPath));

  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  ASSERT_THAT(r.lines, SizeIs(cases.size() + 1)) << r.output;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].uid);
    if (cases[i].exact) {
      EXPECT_EQ(r.lines[i], lines[i]);
    } else {
      EXPECT_THAT(r.lines[i], StartsWith(lines[i]));
      EXPECT_GT(r.lines[i].size(), lines[i].size()) << "no reason given";
    }
  }
  EXPECT_EQ(r.lines.back(), "INFO: Created review comment for Issue Id s-ok on src/a.cc:L12");

  // Every finding was tried once, and only the last one got its comment.
  EXPECT_THAT(Writes(), ElementsAreArray(writes));
  fake_github::PullRequest pr = Pull();
  ASSERT_THAT(pr.ReviewThreads, SizeIs(1));
  EXPECT_EQ(pr.ReviewThreads[0].Comments.at(0).Body, Header("lint", "s-ok") + "Avoid magic numbers.");
  EXPECT_THAT(pr.IssueComments, IsEmpty());

  std::vector<RecordedRequest> abroad = foreign_->Requests();
  ASSERT_THAT(abroad, SizeIs(1));
  EXPECT_EQ(abroad[0].method, "POST");
  EXPECT_EQ(abroad[0].target, kReviewCommentsPath);
  EXPECT_THAT(abroad[0].body, HasSubstr("s-moved"));
  ExpectNoTokenAbroad();
  ExpectStateFileIntact(r, ExpectedStateFile(in));
}

// An answer that never comes ends the run at the client's stall limit. The
// program's limit (two minutes) takes no setting, so the workflow runs in
// process here with the real client under a one-second limit.
TEST_F(FaultTest, StalledAnswerEndsTheRunAtTheStallLimit) {
  StartServer(Seed({}, {}));
  FaultRule stall = Once("GET", kLookupPath);
  stall.DelayMs = 5000;  // the answer would come, much later
  AddFault(stall);

  Inputs in;
  in.issues = {StringIssue("s1", "src/a.cc", 10)};
  const std::string path = (dir_ / "state.json").string();
  ASSERT_TRUE(platform::WriteFileReplacing(path, StateFile(in)));
  notewright::State data;
  sdk::stateFile<notewright::State> file;
  file.Data = &data;
  ASSERT_TRUE(sdk::Load(path, file));
  const Result<std::string> before = EncodeJSON(data, JsonStyle::kCompact);
  ASSERT_TRUE(before);

  std::string clientLog;
  ClientConstructorGuard guard([&clientLog](std::string_view service, std::string_view baseURL) {
    apiclient::TransportSettings settings;
    settings.ConnectTimeout = std::chrono::seconds(2);
    settings.StallLimit = std::chrono::seconds(1);
    // As in the product, where the stall limit (two minutes) lies beyond
    // the ten seconds within which a read is tried again, the stalled read
    // is not repeated.
    return apiclient::New(service, baseURL,
                          {apiclient::WithTransportSettings(settings), apiclient::WithReadRetries({.Window = 500ms}),
                           apiclient::WithLogSink([&clientLog](std::string_view s) { clientLog += s; })});
  });
  CapturedLog captured;
  const auto start = std::chrono::steady_clock::now();
  const int64_t code = notewright::notewrightWorkflow(file, data);
  const auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_EQ(code, 1);
  const std::vector<std::string> lines = captured.Lines();
  ASSERT_THAT(lines, SizeIs(1));
  const std::string expected = Sprintf(
      "ERROR: Get Pull Request '7' of 'acme/widgets' error: Get \"%s%s\": ", server_->ApiBaseURL(), kLookupPath);
  EXPECT_THAT(lines[0], StartsWith(expected));
  EXPECT_GT(lines[0].size(), expected.size()) << "no reason given";
  EXPECT_THAT(lines[0], Not(HasSubstr(kBotToken)));
  EXPECT_EQ(clientLog, "") << "the client tried again";
  // Well before the delayed answer would have arrived.
  EXPECT_LT(elapsed, std::chrono::milliseconds(4000));
  const Result<std::string> after = EncodeJSON(data, JsonStyle::kCompact);
  ASSERT_TRUE(after);
  EXPECT_EQ(*after, *before);
}

}  // namespace
}  // namespace nw::e2e
