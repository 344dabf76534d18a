// The server's own features: fault injection, the request log, the control
// endpoints and the GitHub Enterprise Server layout.

#include "fake_github/server.h"

#include <gtest/gtest.h>

#include <thread>

#include "base/json_reader.h"
#include "fake_github/test_fixture.h"

namespace nw::fake_github {
namespace {

using FakeGithubServer = FakeGithubTest;

constexpr const char* kIssueComments = "/repos/acme/widgets/issues/7/comments";

// Gives 0 when no response came back, a value no HTTP answer has, so a lost connection shows up as
// a failed status comparison instead of a dereference of an empty result.
int PostComment(httplib::Client& client) {
  auto res = client.Post(kIssueComments, FakeGithubTest::Auth(), R"({"body":"x"})", "application/json");
  return res ? res->status : 0;
}

// Three POSTs go out against a rule with nth 2: the first is created (201), the second refused
// (403), the third created again (201). The rule therefore counts matching requests and fires on
// the second alone, not from the second onwards.
TEST_F(FakeGithubServer, SecondaryRateLimitOnTheNthMatchingRequestOnly) {
  // The rule goes in through the control endpoint, which takes no Authorization header, unlike the
  // GitHub routes used below. The stars in the path stand for the owner and repo part and for the
  // issue number.
  auto added = client_->Post("/_fake/faults",
                             R"({"method":"POST","path":"*/issues/*/comments",)"
                             R"("preset":"secondary-rate-limit","nth":2})",
                             "application/json");
  ASSERT_TRUE(added);
  ASSERT_EQ(added->status, 201) << added->body;

  // A GET on the same path does not match and is not counted.
  ASSERT_EQ(client_->Get(kIssueComments, Auth())->status, 200);
  EXPECT_EQ(PostComment(*client_), 201);
  auto limited = client_->Post(kIssueComments, Auth(), R"({"body":"x"})", "application/json");
  ASSERT_TRUE(limited);
  EXPECT_EQ(limited->status, 403);
  EXPECT_EQ(limited->body,
            R"({"message":"You have exceeded a secondary rate limit and have been temporarily blocked from content )"
            R"(creation. Please retry your request again later.","documentation_url":"https://docs.github.com/rest/)"
            R"(overview/rate-limits-for-the-rest-api#about-secondary-rate-limits"})");
  EXPECT_EQ(PostComment(*client_), 201);

  // The seed has 3 issue comments and two of the three POSTs were accepted, hence 5.
  EXPECT_EQ(server_->State().Pulls[0].IssueComments.size(), 5u);  // the refused one was not created
  auto rules = client_->Get("/_fake/faults");
  ASSERT_TRUE(rules);
  // Seen counts the three POSTs but not the GET, and fired counts the one refusal. The search text
  // includes the space after the colon, so it depends on the endpoint printing indented JSON.
  EXPECT_NE(rules->body.find("\"seen\": 3"), std::string::npos) << rules->body;
  EXPECT_NE(rules->body.find("\"fired\": 1"), std::string::npos) << rules->body;
}

TEST_F(FakeGithubServer, FaultsWithStatusBodyHeadersAndLimits) {
  // Method, path and body text must match together. The viewer query further down goes to the same
  // path with the same method but lacks the body text, so it is answered normally. With no Times
  // set, this rule stays in force until the faults are deleted.
  FaultRule graphql_only;
  graphql_only.Method = "POST";
  graphql_only.Path = "/graphql";
  graphql_only.BodyContains = "resolveReviewThread";
  graphql_only.Status = 502;
  graphql_only.Body = "bad gateway";
  graphql_only.Headers = {{"Content-Type", "text/plain"}, {"Retry-After", "1"}};
  ASSERT_TRUE(server_->AddFault(graphql_only));
  // With no Method the rule matches on the path alone. Times is 1, so the first GET of the pull
  // request gets the 500 and the second gets the real answer, 200.
  FaultRule once;
  once.Path = "/repos/acme/widgets/pulls/7";
  once.Status = 500;
  once.Body = R"({"message":"Server Error"})";
  once.Times = 1;
  ASSERT_TRUE(server_->AddFault(once));

  auto res = client_->Post("/graphql", Auth(), QueryBody(R"(mutation { resolveReviewThread(input: {threadId: "T1"}) {
                             clientMutationId } })"),
                           "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 502);
  EXPECT_EQ(res->body, "bad gateway");
  EXPECT_EQ(res->get_header_value("Content-Type"), "text/plain");
  EXPECT_EQ(res->get_header_value("Retry-After"), "1");
  // A plain status fault answers in place of the request, so the mutation must not have run.
  EXPECT_FALSE(server_->State().Pulls[0].ReviewThreads[0].Resolved);
  EXPECT_EQ(GraphQL("{ viewer { login } }"), R"({"data":{"viewer":{"login":"nw-bot"}}})");

  res = client_->Get("/repos/acme/widgets/pulls/7", Auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 500);
  EXPECT_EQ(res->body, R"({"message":"Server Error"})");
  EXPECT_EQ(client_->Get("/repos/acme/widgets/pulls/7", Auth())->status, 200);

  // Each rule is refused with 400 and its exact message. The first message contains a parenthesis
  // followed by a quote, which would end an ordinary raw string early, so it uses the delimiter j.
  struct Bad {
    const char* rule;
    const char* message;
  } bad[] = {
      {R"({"preset":"abuse"})", R"j({"message":"unknown fault preset \"abuse\" (known: \"secondary-rate-limit\")"})j"},
      {R"({"path":"/graphql"})", R"({"message":"a fault needs a status, a preset, a delay, drop or failNodes"})"},
      {R"({"status":42})", R"({"message":"fault status 42 is not an HTTP status"})"},
      {R"({"status":500,"nth":-1})", R"({"message":"nth, times, delayMs and dripMs cannot be negative"})"},
  };
  for (const Bad& b : bad) {
    auto r = client_->Post("/_fake/faults", b.rule, "application/json");
    ASSERT_TRUE(r) << b.rule;
    EXPECT_EQ(r->status, 400) << b.rule;
    EXPECT_EQ(r->body, b.message) << b.rule;
  }
  ASSERT_EQ(client_->Delete("/_fake/faults")->status, 204);
  // The same mutation that got 502 above now succeeds, which shows that DELETE removed the rule
  // that had no limit of its own.
  EXPECT_EQ(client_
                ->Post("/graphql", Auth(), QueryBody(R"(mutation { resolveReviewThread(input: {threadId: "T1"}) {
                             clientMutationId } })"),
                       "application/json")
                ->status,
            200);
}

TEST_F(FakeGithubServer, DroppedAndDelayedAnswersFailTheClient) {
  FaultRule drop;
  drop.Method = "POST";
  // A dropped request gets no HTTP answer at all, so the client's result is empty rather than an
  // error status. Without AfterEffect the comment is not created either, and the count stays at
  // the seeded 3.
  drop.Drop = true;
  drop.Times = 1;
  ASSERT_TRUE(server_->AddFault(drop));
  auto dropped = client_->Post(kIssueComments, Auth(), R"({"body":"x"})", "application/json");
  EXPECT_FALSE(dropped);
  EXPECT_EQ(server_->State().Pulls[0].IssueComments.size(), 3u);
  EXPECT_EQ(PostComment(*client_), 201);  // the rule applied once

  FaultRule delay;
  delay.Method = "GET";
  delay.DelayMs = 1000;
  delay.Times = 1;
  ASSERT_TRUE(server_->AddFault(delay));
  // A second client keeps the short timeout away from the shared one. It stops reading after 100
  // ms, well inside the 1000 ms delay, so the request fails on the client's side.
  httplib::Client impatient("127.0.0.1", server_->Port());
  impatient.set_read_timeout(std::chrono::milliseconds(100));
  EXPECT_FALSE(impatient.Get("/repos/acme/widgets/pulls/7", Auth()));

  // Entries stand in order of arrival: the dropped POST comes first, then the POST that created a
  // comment.
  std::vector<LoggedRequest> log = server_->Requests();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].Status, 0);  // dropped
  EXPECT_EQ(log[1].Status, 201);
}

// With afterEffect the request does its work and only its answer is lost:
// a 502 in place of the created comment, a dropped connection, an answer
// that comes after the client gave up. The comment exists each time.
TEST_F(FakeGithubServer, AnswersLostAfterTheRequestTookEffect) {
  // A status of 0 means that the rule supplies no answer of its own, and the loop then expects the
  // client to get nothing. Only the 502 case yields a response to inspect.
  struct Case {
    const char* name;
    int64_t status;
    bool drop;
    int64_t delayMs;
  };
  const Case cases[] = {
      {"502 after the create", 502, false, 0},
      {"dropped after the create", 0, true, 0},
      {"answer stalled after the create", 0, false, 1000},
  };
  // The starting count is read from the server, so the checks below depend on how many comments
  // each case adds and not on the seed.
  size_t comments = server_->State().Pulls[0].IssueComments.size();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FaultRule lost;
    lost.Method = "POST";
    lost.AfterEffect = true;
    lost.Status = c.status;
    lost.Body = c.status ? "<html>Bad Gateway</html>" : "";
    lost.Drop = c.drop;
    lost.DelayMs = c.delayMs;
    lost.Times = 1;
    ASSERT_TRUE(server_->AddFault(lost));
    // The timeout of 100 ms is shorter than the 1000 ms stall, so the third case ends with the
    // client giving up. The other two cases end without waiting for it.
    httplib::Client impatient("127.0.0.1", server_->Port());
    impatient.set_read_timeout(std::chrono::milliseconds(100));
    auto res = impatient.Post(kIssueComments, Auth(), R"({"body":"x"})", "application/json");
    if (c.status) {
      ASSERT_TRUE(res);
      EXPECT_EQ(res->status, c.status);
      EXPECT_EQ(res->body, "<html>Bad Gateway</html>");
    } else {
      EXPECT_FALSE(res);
    }
    // The expected count goes up before the comparison, so each case must add exactly one comment
    // to those of the cases before it: from 3 the loop expects 4, 5 and 6.
    EXPECT_EQ(server_->State().Pulls[0].IssueComments.size(), ++comments);
    EXPECT_EQ(server_->State().Pulls[0].IssueComments.back().Body, "x");
    server_->ClearFaults();
  }
}

// failNodes lets a GraphQL request through and fails only the mutation
// fields on those nodes, as GitHub fails a field: null beside an error that
// names it; the others take effect. A rule that has it takes no answer.
TEST_F(FakeGithubServer, MutationFieldsOnFailingNodesFailAloneTheOthersTakeEffect) {
  // The rule names a node and no status, so the request still runs and is answered with 200. The
  // failure of a single field is reported inside the GraphQL body.
  FaultRule partly;
  partly.Path = "/graphql";
  partly.FailNodes = {"T2"};
  partly.Times = 1;
  ASSERT_TRUE(server_->AddFault(partly));
  // The aliases a and b keep the two results apart, since both fields have the same name. The text
  // is one line so that the error's position can be predicted: with "mutation " in front, 80
  // characters come before the b, which puts it at column 81, counted from 1.
  const std::string both = R"({ a: resolveReviewThread(input: {threadId: "T1"}) { clientMutationId } )"
                           R"(b: resolveReviewThread(input: {threadId: "T2"}) { clientMutationId } })";
  auto res = client_->Post("/graphql", Auth(), QueryBody("mutation " + both), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body,
            R"({"data":{"a":{"clientMutationId":null},"b":null},"errors":[{"path":["b"],)"
            R"("locations":[{"line":1,"column":81}],"message":"Something went wrong while executing your query. )"
            R"(This may be the result of a timeout, or it could be a GitHub bug."}]})");
  // One copy serves both checks, so they describe the same moment.
  FakeState state = server_->State();
  EXPECT_TRUE(state.Pulls[0].ReviewThreads[0].Resolved);
  EXPECT_FALSE(state.Pulls[0].ReviewThreads[1].Resolved);

  // Spent: the same request now resolves both.
  res = client_->Post("/graphql", Auth(), QueryBody("mutation " + both), "application/json");
  ASSERT_TRUE(res);
  // Only T2 needs checking here, because T1 was already resolved by the first request.
  EXPECT_TRUE(server_->State().Pulls[0].ReviewThreads[1].Resolved);

  partly.Status = 500;
  EXPECT_FALSE(server_->AddFault(partly));
}

// A rule's body can count its answers ({{n}}, for endless pages), echo the
// request's token ({{token}}), trickle out byte by byte, or never end.
TEST_F(FakeGithubServer, CountedEchoedDrippedAndEndlessBodies) {
  // The count starts at 1, so the two requests see c1 and c2. Times equals the number of rounds in
  // the loop: the rule must be used up before the next one is added, because both match the same
  // GET.
  FaultRule counted;
  counted.Method = "GET";
  counted.Status = 200;
  counted.Body = R"({"page":"c{{n}}","echo":"{{token}}"})";
  counted.Times = 2;
  ASSERT_TRUE(server_->AddFault(counted));
  for (const char* want : {R"({"page":"c1","echo":"bot-token"})", R"({"page":"c2","echo":"bot-token"})"}) {
    // The echoed text is the bare token, without the "Bearer " that precedes it in the
    // Authorization header.
    auto res = client_->Get("/repos/acme/widgets/pulls/7", Auth("bot-token"));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, want);
  }

  FaultRule drip;
  drip.Method = "GET";
  drip.Status = 200;
  drip.Body = "{}";
  // The pause of 50 ms between bytes keeps them apart on the wire, so the two-byte body reaches
  // the receiver as two pieces.
  drip.DripMs = 50;
  drip.Times = 1;
  ASSERT_TRUE(server_->AddFault(drip));
  std::vector<std::string> pieces;
  httplib::Client plain("127.0.0.1", server_->Port());
  plain.set_decompress(false);  // asks for no compression, which would gather the bytes
  // The receiver runs for each piece of the body as it arrives, and returning true asks for more.
  // A plain Get would hand over the joined body and hide the pauses.
  auto dripped = plain.Get("/repos/acme/widgets/pulls/7", Auth(), [&](const char* data, size_t n) {
    pieces.emplace_back(data, n);
    return true;
  });
  ASSERT_TRUE(dripped);
  EXPECT_EQ(pieces, (std::vector<std::string>{"{", "}"}));

  FaultRule endless;
  endless.Method = "GET";
  endless.Status = 200;
  endless.Body = "[1]";
  endless.Endless = true;
  endless.Times = 1;
  ASSERT_TRUE(server_->AddFault(endless));
  size_t received = 0;
  // Returning false cancels the transfer, which httplib reports as a failed request, so an empty
  // result is the expected outcome. The byte count tells this apart from a failure before the body
  // had arrived.
  auto cut = client_->Get("/repos/acme/widgets/pulls/7", Auth(), [&](const char*, size_t n) {
    received += n;
    return received < (size_t{1} << 20);  // the client leaves after a mebibyte
  });
  EXPECT_FALSE(cut);
  EXPECT_GE(received, size_t{1} << 20);

  FaultRule bad;
  bad.Endless = true;
  EXPECT_FALSE(server_->AddFault(bad)) << "endless without a status";
}

TEST_F(FakeGithubServer, LogsGitHubRequestsAsSent) {
  ASSERT_EQ(client_->Get("/repos/acme/widgets/issues/7/comments?per_page=2&page=1", Auth())->status, 200);
  ASSERT_EQ(client_->Post(kIssueComments, Auth("alice-token"), R"({"body":"hi"})", "application/json")->status, 201);
  ASSERT_EQ(client_->Get("/_fake/state")->status, 200);  // control requests are not logged

  auto res = client_->Get("/_fake/requests");
  ASSERT_TRUE(res);
  std::vector<LoggedRequest> log;
  ASSERT_TRUE(DecodeJSON(res->body, log)) << res->body;
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].Method, "GET");
  // The path is logged together with its query string, in the order the client sent it.
  EXPECT_EQ(log[0].Path, "/repos/acme/widgets/issues/7/comments?per_page=2&page=1");
  EXPECT_EQ(log[0].Headers["Authorization"], "Bearer bot-token");
  EXPECT_EQ(log[0].Headers["Accept"], "application/vnd.github+json");
  // httplib's server adds REMOTE_ADDR to the headers it hands to a handler. The client did not
  // send it, so the log must leave it out.
  EXPECT_EQ(log[0].Headers.count("REMOTE_ADDR"), 0u);
  EXPECT_EQ(log[0].Status, 200);
  EXPECT_EQ(log[1].Method, "POST");
  EXPECT_EQ(log[1].Body, R"({"body":"hi"})");
  EXPECT_EQ(log[1].Headers["Content-Type"], "application/json");
  EXPECT_EQ(log[1].Status, 201);

  ASSERT_EQ(client_->Delete("/_fake/requests")->status, 204);
  // The log is cleared over HTTP and read in process, so this also shows that both ways reach the
  // same log.
  EXPECT_TRUE(server_->Requests().empty());
}

// Seeding fills in only what is empty or zero. A dump has its defaults and ids already, and its
// nextId is above them, so reading it back must give the same text.
TEST_F(FakeGithubServer, StateDumpSeedsTheSameState) {
  auto dump = client_->Get("/_fake/state");
  ASSERT_TRUE(dump);
  auto put = client_->Put("/_fake/state", dump->body, "application/json");
  ASSERT_TRUE(put);
  EXPECT_EQ(put->status, 200);
  EXPECT_EQ(put->body, dump->body);

  // The two pulls differ only in letter case. Owner and repo are compared without case, so they
  // clash, and the message shows the key in lower case.
  auto bad = client_->Put("/_fake/state",
                          R"({"pulls":[{"owner":"a","repo":"b","number":1},)"
                          R"({"owner":"A","repo":"B","number":1}]})",
                          "application/json");
  ASSERT_TRUE(bad);
  EXPECT_EQ(bad->status, 400);
  EXPECT_EQ(bad->body, R"({"message":"duplicate pull request a/b#1"})");
  EXPECT_EQ(client_->Get("/_fake/state")->body, dump->body);  // a refused seed changes nothing

  auto unknown = client_->Get("/_fake/nothing");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);
}

TEST_F(FakeGithubServer, PushChangesDiffAndOutdatesThreadsBetweenRuns) {
  // The push moves the head to def456 and replaces the changed lines of src/a.cc with 20 and 21.
  // The flag outdateOutsideDiff marks threads whose line is no longer among them.
  auto push = client_->Post("/_fake/push",
                            R"({"owner":"acme","repo":"widgets","number":7,"headSha":"def456",)"
                            R"("diff":{"src/a.cc":[20,21]},"outdateOutsideDiff":true})",
                            "application/json");
  ASSERT_TRUE(push);
  ASSERT_EQ(push->status, 200) << push->body;

  FakeState state = server_->State();
  // This refers into the local copy, so later requests do not change it. The last check of the
  // test takes a new copy for that reason.
  const PullRequest& pr = state.Pulls[0];
  EXPECT_EQ(pr.HeadSHA, "def456");
  EXPECT_EQ(pr.Commits, std::vector<std::string>{"abc123"});
  EXPECT_TRUE(pr.ReviewThreads[0].Outdated);  // line 10 left the diff
  // An outdated thread has no place in the current diff, so GraphQL reports its line as null.
  EXPECT_EQ(GraphQL(R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 7) {
                        reviewThreads(first: 1) { nodes { isOutdated line } } } } })"),
            R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"nodes":[{"isOutdated":true,"line":null}]}}}}})");

  // The earlier commit still takes comments, but only on the new diff lines.
  auto comment = [&](int line) {
    std::string body = R"({"body":"b","commit_id":"abc123","path":"src/a.cc","line":)" + std::to_string(line) + "}";
    return client_->Post("/repos/acme/widgets/pulls/7/comments", Auth(), body, "application/json")->status;
  };
  EXPECT_EQ(comment(10), 422);
  EXPECT_EQ(comment(20), 201);

  // An unknown thread id and an unknown pull request both give 404. A number sent as a string does
  // not decode and gives 400.
  struct Case {
    const char* body;
    int status;
  } cases[] = {
      {R"({"owner":"acme","repo":"widgets","number":7,"outdate":["T9"]})", 404},
      {R"({"owner":"acme","repo":"widgets","number":9})", 404},
      {R"({"owner":"acme","repo":"widgets","number":"7"})", 400},
  };
  for (const Case& c : cases) {
    auto res = client_->Post("/_fake/push", c.body, "application/json");
    ASSERT_TRUE(res) << c.body;
    EXPECT_EQ(res->status, c.status) << c.body << ": " << res->body;
  }
  // A push may name threads to outdate directly, without a new head or diff.
  ASSERT_EQ(
      client_
          ->Post("/_fake/push", R"({"owner":"acme","repo":"widgets","number":7,"outdate":["T2"]})", "application/json")
          ->status,
      200);
  EXPECT_TRUE(server_->State().Pulls[0].ReviewThreads[1].Outdated);
}

TEST_F(FakeGithubServer, EnterpriseLayoutServesRestUnderApiV3AndGraphQLAtApiGraphql) {
  // The fixture's server has the github.com layout, so one with the Enterprise layout takes its
  // place, along with a client for its port.
  StartServer(Layout::kEnterpriseServer);
  EXPECT_EQ(server_->ApiBaseURL(), server_->Origin() + "/api/v3");
  EXPECT_EQ(server_->GraphQLURL(), server_->Origin() + "/api/graphql");

  auto res = client_->Get("/api/v3/repos/acme/widgets/issues/7/comments?per_page=2", Auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  // Three comments at two per page make two pages. The request is for the first, so page 2 is both
  // next and last. The links must keep the /api/v3 prefix, or a client that follows them would
  // leave the API.
  EXPECT_EQ(res->get_header_value("Link"),
            "<" + server_->Origin() +
                "/api/v3/repos/acme/widgets/issues/7/comments?per_page=2&page=2>; rel=\"next\", <" + server_->Origin() +
                "/api/v3/repos/acme/widgets/issues/7/comments?per_page=2&page=2>; rel=\"last\"");
  res = client_->Post("/api/v3/repos/acme/widgets/issues/7/comments", Auth(), R"({"body":"x"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_TRUE(res->get_header_value("Location").starts_with(server_->Origin() + "/api/v3/repos/acme/widgets/"))
      << res->get_header_value("Location");

  EXPECT_EQ(GraphQL("{ viewer { login } }", "bot-token", "/api/graphql"), R"({"data":{"viewer":{"login":"nw-bot"}}})");
  // The github.com paths must not answer in this layout. The GraphQL helper returns the status and
  // body as text when the status is not 200.
  EXPECT_EQ(GraphQL("{ viewer { login } }", "bot-token", "/graphql"),
            R"(status 404: {"message":"Not Found","documentation_url":"https://docs.github.com/rest"})");
  EXPECT_EQ(client_->Get("/repos/acme/widgets/pulls/7", Auth())->status, 404);
}

TEST_F(FakeGithubServer, ShutdownEndpointEndsWait) {
  // Wait blocks, so it runs on its own thread while this one sends the request that ends it.
  std::thread waiter([this] { server_->Wait(); });
  auto res = client_->Post("/_fake/shutdown", "", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  waiter.join();  // returns only once the server has stopped
  // The port is still known after the stop, but nothing listens there any more, so a new
  // connection must fail.
  httplib::Client after("127.0.0.1", server_->Port());
  after.set_connection_timeout(std::chrono::milliseconds(200));
  EXPECT_FALSE(after.Get("/_fake/state"));
}

}  // namespace
}  // namespace nw::fake_github
