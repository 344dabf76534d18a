// GitHub's REST routes of the fake, through real HTTP on loopback.

#include <gtest/gtest.h>

#include "base/format.h"
#include "base/json_reader.h"
#include "fake_github/test_fixture.h"

namespace nw::fake_github {
namespace {

// The members of REST answers these tests look at.
struct HeadRec {
  // This record also reads the entries of a commit list, since each of them has a "sha" member as
  // well.
  std::string SHA;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<HeadRec>("HeadRec").Field("SHA", &HeadRec::SHA, "sha").Build();
    return d;
  }
};
struct PullRec {
  // Zero is not the number of a seeded pull request, so an answer without "number" fails the
  // comparison with 7.
  int64_t Number = 0;
  std::string State;
  HeadRec Head;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<PullRec>("PullRec")
                                          .Field("Number", &PullRec::Number, "number")
                                          .Field("State", &PullRec::State, "state")
                                          .Field("Head", &PullRec::Head, "head")
                                          .Build();
    return d;
  }
};
struct CommentRec {
  // The record serves issue comments and review comments alike; the tests of issue comments read
  // only the ID and the text.
  int64_t ID = 0;
  std::string Body;
  // Starts at 0 so that the check for a value above 0 proves the answer carried a review ID.
  int64_t ReviewID = 0;
  int64_t Line = 0;
  std::string Path;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<CommentRec>("CommentRec")
                                          .Field("ID", &CommentRec::ID, "id")
                                          .Field("Body", &CommentRec::Body, "body")
                                          .Field("ReviewID", &CommentRec::ReviewID, "pull_request_review_id")
                                          .Field("Line", &CommentRec::Line, "line")
                                          .Field("Path", &CommentRec::Path, "path")
                                          .Build();
    return d;
  }
};

// Decodes an answer into T and reports a failure together with the body that caused it. It uses
// EXPECT because gtest's ASSERT macros need a function returning void. After a failure the caller
// goes on with whatever was decoded, so its own checks may fail as well.
template <class T>
T Decode(const std::string& body) {
  T out{};
  Status s = DecodeJSON(body, out);
  EXPECT_TRUE(s) << s.error().Text() << " in " << body;
  return out;
}

using FakeGithubRest = FakeGithubTest;

// Reads the fixture's pull request 7, then checks which of the two kinds of 404 each wrong path
// gets.
TEST_F(FakeGithubRest, ReadsPullRequestsWithGitHubsErrorsForUnknownOnes) {
  auto res = client_->Get("/repos/acme/widgets/pulls/7", Auth());
  // The result is false when no response arrived, and dereferencing it would then be invalid,
  // hence ASSERT and not EXPECT.
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json; charset=utf-8");
  PullRec pr = Decode<PullRec>(res->body);
  EXPECT_EQ(pr.Number, 7);
  EXPECT_EQ(pr.State, "open");
  EXPECT_EQ(pr.Head.SHA, "abc123");

  // GitHub matches owner and repository names without regard to case.
  res = client_->Get("/repos/ACME/Widgets/pulls/7", Auth());
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);

  // The documentation URL shows how far routing got. Number 8 reaches the pull request route and
  // names its page; "x7" is not a number, so no route matches and the general page is named.
  struct Case {
    const char* path;
    const char* body;
  } cases[] = {
      {"/repos/acme/widgets/pulls/8",
       R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest/pulls/pulls#get-a-pull-request"})"},
      // An escaped "/" keeps the owner one segment, so this names no repository.
      {"/repos/acme%2Fwidgets/pulls/7",
       R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest"})"},
      {"/repos/acme/widgets/pulls/x7", R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest"})"},
      {"/user", R"({"message":"Not Found","documentation_url":"https://docs.github.com/rest"})"},
  };
  for (const Case& c : cases) {
    res = client_->Get(c.path, Auth());
    ASSERT_TRUE(res) << c.path;
    EXPECT_EQ(res->status, 404) << c.path;
    // Compares the whole text, so the order of the members and the absence of others are part of
    // what is tested.
    EXPECT_EQ(res->body, c.body) << c.path;
  }
}

// The checks made before routing. An unknown route without a token gets 401 and not 404, so the
// credentials are looked at first.
TEST_F(FakeGithubRest, ChecksCredentialsUserAgentAndApiVersion) {
  struct Case {
    const char* name;
    // Each case brings its full set of headers in place of Auth(), so that it can leave the token
    // out or spoil it.
    httplib::Headers headers;
    std::string path;
    int status;
    std::string body;  // empty: not compared
  } cases[] = {
      {"no token",
       {},
       "/repos/acme/widgets/pulls/7",
       401,
       R"({"message":"Requires authentication","documentation_url":"https://docs.github.com/rest"})"},
      {"unknown token",
       {{"Authorization", "Bearer nope"}},
       "/repos/acme/widgets/pulls/7",
       401,
       R"({"message":"Bad credentials","documentation_url":"https://docs.github.com/rest"})"},
      {"basic scheme",
       {{"Authorization", "Basic Ym90LXRva2Vu"}},
       "/repos/acme/widgets/pulls/7",
       401,
       R"({"message":"Bad credentials","documentation_url":"https://docs.github.com/rest"})"},
      {"unknown route still needs a token", {}, "/repos/acme/widgets/nothing/1", 401, ""},
      {"token scheme", {{"Authorization", "token alice-token"}}, "/repos/acme/widgets/pulls/7", 200, ""},
      {"supported version",
       {{"Authorization", "Bearer bot-token"}, {"X-GitHub-Api-Version", "2022-11-28"}},
       "/repos/acme/widgets/pulls/7",
       200,
       ""},
      {"unsupported version",
       {{"Authorization", "Bearer bot-token"}, {"X-GitHub-Api-Version", "2099-01-01"}},
       "/repos/acme/widgets/pulls/7",
       400,
       R"({"message":"API version 2099-01-01 is not supported.","documentation_url":"https://docs.github.com/rest/overview/api-versions"})"},
      {"no user agent",
       {{"Authorization", "Bearer bot-token"}, {"User-Agent", ""}},
       "/repos/acme/widgets/pulls/7",
       403,
       ""},
  };
  for (const Case& c : cases) {
    auto res = client_->Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    // An empty string turns the comparison off, so such a case pins the status alone.
    if (!c.body.empty()) {
      EXPECT_EQ(res->body, c.body) << c.name;
    }
  }
  // The header is sent empty and not left out, because cpp-httplib fills in a value of its own
  // when none is given.
  auto res = client_->Get("/repos/acme/widgets/pulls/7", {{"Authorization", "Bearer bot-token"}, {"User-Agent", ""}});
  ASSERT_TRUE(res);
  // Only the start of the text is fixed here, which is why the case in the table above leaves its
  // body empty.
  EXPECT_TRUE(
      res->body.starts_with("Request forbidden by administrative rules. Please make sure your request has a "
                            "User-Agent header"))
      << res->body;
}

// Sends just the four required members, so this also covers the defaults: no side means the head
// side, and no start line means a single line.
TEST_F(FakeGithubRest, ReviewCommentCreatesThreadOfTheTokensAccount) {
  auto res =
      client_->Post("/repos/acme/widgets/pulls/7/comments", Auth("alice-token"),
                    R"({"body":"look here","commit_id":"abc123","line":11,"path":"src/a.cc"})", "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  CommentRec c = Decode<CommentRec>(res->body);
  // The answer names a review although the request did not create one explicitly.
  EXPECT_GT(c.ReviewID, 0);
  EXPECT_EQ(c.Line, 11);
  EXPECT_EQ(c.Path, "src/a.cc");
  EXPECT_EQ(c.Body, "look here");
  // The Location header has to be built from the same ID that the body reports.
  EXPECT_EQ(res->get_header_value("Location"),
            server_->Origin() + "/repos/acme/widgets/pulls/comments/" + std::to_string(c.ID));

  // Looks at the stored state as well, since a correct answer alone would not prove that the
  // thread was kept.
  FakeState state = server_->State();
  // The fixture starts with two threads and new ones are appended, so the new thread is at index
  // 2.
  ASSERT_EQ(state.Pulls[0].ReviewThreads.size(), 3u);
  const ReviewThread& t = state.Pulls[0].ReviewThreads[2];
  EXPECT_EQ(t.Path, "src/a.cc");
  EXPECT_EQ(t.Line, 11);
  EXPECT_EQ(t.CommitID, "abc123");
  EXPECT_FALSE(t.Resolved);
  ASSERT_EQ(t.Comments.size(), 1u);
  EXPECT_EQ(t.Comments[0].ID, c.ID);
  // The request does not mention an author; "alice" can only come from the token.
  EXPECT_EQ(t.Comments[0].Author, "alice");
}

TEST_F(FakeGithubRest, MultiLineReviewCommentSpansItsLines) {
  auto res = client_->Post(
      "/repos/acme/widgets/pulls/7/comments", Auth("alice-token"),
      R"({"body":"b","commit_id":"abc123","start_line":10,"start_side":"RIGHT","line":12,"side":"RIGHT","path":"src/a.cc"})",
      "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  // State() hands back a copy: keep it while its thread is looked at.
  const FakeState state = server_->State();
  const ReviewThread& t = state.Pulls[0].ReviewThreads.back();
  // Start and end are stored separately; mixing them up would show as 12 and 10.
  EXPECT_EQ(t.StartLine, 10);
  EXPECT_EQ(t.Line, 12);
}

// Each case breaks one rule of an otherwise acceptable request, except the one that leaves out two
// members to show that they are reported together. Because the checks run in a fixed order, a case
// must pass the earlier ones to reach its own: the unknown file, for example, still names a known
// commit.
TEST_F(FakeGithubRest, ReviewCommentRefusalsLookLikeGitHubs) {
  const std::string doc = "https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request";
  struct Case {
    const char* name;
    std::string body;
    int status;
    // Empty where only the status matters; otherwise the answer must match to the last character.
    std::string answer;
  } cases[] = {
      {"line outside the diff", R"({"body":"b","commit_id":"abc123","line":13,"path":"src/a.cc"})", 422,
       R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom","field":"pull_request_review_thread.line","message":"pull_request_review_thread.line must be part of the diff"}],"documentation_url":")" +
           doc + "\"}"},
      {"file outside the diff", R"({"body":"b","commit_id":"abc123","line":10,"path":"src/z.cc"})", 422,
       R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom","field":"pull_request_review_thread.path","message":"pull_request_review_thread.path could not be resolved"}],"documentation_url":")" +
           doc + "\"}"},
      {"commit not in the pull request", R"({"body":"b","commit_id":"fff","line":10,"path":"src/a.cc"})", 422,
       R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom","field":"pull_request_review_thread.end_commit_oid","message":"pull_request_review_thread.end_commit_oid is not part of the pull request"},{"resource":"PullRequestReviewComment","code":"missing_field","field":"pull_request_review_thread.diff_hunk"}],"documentation_url":")" +
           doc + "\"}"},
      {"start line after line", R"({"body":"b","commit_id":"abc123","line":11,"start_line":12,"path":"src/a.cc"})", 422,
       ""},
      {"start line outside the line's hunk",
       R"({"body":"b","commit_id":"abc123","line":11,"start_line":9,"start_side":"RIGHT","side":"RIGHT","path":"src/a.cc"})",
       422,
       R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom","field":"pull_request_review_thread.start_line","message":"pull_request_review_thread.start_line must be part of the same hunk as the line"}],"documentation_url":")" +
           doc + "\"}"},
      {"start line on the base side",
       R"({"body":"b","commit_id":"abc123","line":11,"start_line":10,"start_side":"LEFT","path":"src/a.cc"})", 422, ""},
      {"line on the base side", R"({"body":"b","commit_id":"abc123","line":11,"side":"LEFT","path":"src/a.cc"})", 422,
       R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"custom","field":"pull_request_review_thread.line","message":"pull_request_review_thread.line must be part of the diff"}],"documentation_url":")" +
           doc + "\"}"},
      {"members missing", R"({"body":"b","path":"src/a.cc"})", 422,
       R"({"message":"Invalid request.\n\n\"commit_id\" wasn't supplied.\n\"line\" wasn't supplied.","documentation_url":")" +
           doc + "\"}"},
      {"empty body", R"({"body":"","commit_id":"abc123","line":10,"path":"src/a.cc"})", 422,
       R"({"message":"Validation Failed","errors":[{"resource":"PullRequestReviewComment","code":"missing_field","field":"body"}],"documentation_url":")" +
           doc + "\"}"},
      {"line as text", R"({"body":"b","commit_id":"abc123","line":"10","path":"src/a.cc"})", 422, ""},
      {"not JSON", "{body", 400, R"({"message":"Problems parsing JSON","documentation_url":")" + doc + "\"}"},
  };
  for (const Case& c : cases) {
    // The requests share one server, so a refusal that stored something would add up and show in
    // the count after the loop.
    auto res = client_->Post("/repos/acme/widgets/pulls/7/comments", Auth(), c.body, "application/json");
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    if (!c.answer.empty()) {
      EXPECT_EQ(res->body, c.answer) << c.name;
    }
  }
  // Two is the number of threads the fixture starts with. This must stay ahead of the size check
  // below, which adds a thread when its first body is accepted.
  EXPECT_EQ(server_->State().Pulls[0].ReviewThreads.size(), 2u);

  // A body over GitHub's limit of 65536 characters (counted as characters,
  // not bytes: "é" is two bytes).
  std::string at_limit(65536 / 2, 'x');
  // Half the characters are "x" and half "é": 32768 + 32768 = 65536 characters, but 32768 + 65536
  // = 98304 bytes. Counting bytes would refuse this body.
  for (int i = 0; i < 65536 / 2; ++i) at_limit += "\xC3\xA9";
  // The pair sits on both sides of the limit: 65536 characters are accepted, and one more "x"
  // makes 65537, which is refused.
  for (const auto& [body, status] : {std::pair{at_limit, 201}, std::pair{at_limit + "x", 422}}) {
    JsonBuilder b;
    b.BeginObject().Key("body").String(body).Key("commit_id").String("abc123").Key("line").Int(10);
    b.Key("path").String("src/a.cc").EndObject();
    auto res = client_->Post("/repos/acme/widgets/pulls/7/comments", Auth(), b.Take(), "application/json");
    ASSERT_TRUE(res);
    // The answer can repeat the whole text, so a failure prints just its first 200 bytes.
    EXPECT_EQ(res->status, status) << res->body.substr(0, 200);
  }
}

// Creates one comment and edits another, then sends requests that must be refused, and at the end
// checks the state for all of them together.
TEST_F(FakeGithubRest, IssueCommentsAreCreatedAndUpdatedByPatchOnly) {
  auto res = client_->Post("/repos/acme/widgets/issues/7/comments", Auth("alice-token"), R"({"body":"new"})",
                           "application/json");
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 201) << res->body;
  CommentRec created = Decode<CommentRec>(res->body);
  EXPECT_EQ(created.Body, "new");
  EXPECT_EQ(res->get_header_value("Location"),
            server_->Origin() + "/repos/acme/widgets/issues/comments/" + std::to_string(created.ID));

  // 101 is the first of the fixture's three comments, so the edit should show at index 0 below.
  res = client_->Patch("/repos/acme/widgets/issues/comments/101", Auth(), R"({"body":"edited"})", "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(Decode<CommentRec>(res->body).Body, "edited");

  // The refused updates aim at comment 102 where they can, so that one look at its text at the end
  // covers them. The comment exists, which means the case with acme/other fails on the repository
  // and not on the ID.
  struct Case {
    const char* name;
    const char* method;
    const char* path;
    const char* body;
    int status;
  } refused[] = {
      {"POST is not a route for updates", "POST", "/repos/acme/widgets/issues/comments/102", R"({"body":"x"})", 404},
      {"unknown comment", "PATCH", "/repos/acme/widgets/issues/comments/999", R"({"body":"x"})", 404},
      {"comment of another repository", "PATCH", "/repos/acme/other/issues/comments/102", R"({"body":"x"})", 404},
      {"update without body", "PATCH", "/repos/acme/widgets/issues/comments/102", R"({"text":"x"})", 422},
      {"unknown pull request", "POST", "/repos/acme/widgets/issues/8/comments", R"({"body":"x"})", 404},
      {"create without body", "POST", "/repos/acme/widgets/issues/7/comments", "{}", 422},
  };
  for (const Case& c : refused) {
    // A method other than "POST" goes out as PATCH; a case with a third method needs a branch of
    // its own here.
    auto r = std::string(c.method) == "POST" ? client_->Post(c.path, Auth(), c.body, "application/json")
                                             : client_->Patch(c.path, Auth(), c.body, "application/json");
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
  }

  FakeState state = server_->State();
  const auto& comments = state.Pulls[0].IssueComments;
  // Three comments from the fixture and the one created above; the refused requests added none.
  ASSERT_EQ(comments.size(), 4u);
  EXPECT_EQ(comments[0].Body, "edited");
  EXPECT_EQ(comments[1].Body, "alice says");  // refused requests changed nothing
  // New comments are appended, so the created one comes last, under the account of its token.
  EXPECT_EQ(comments[3].Author, "alice");
}

// The fixture's three comments, 101 to 103, are cut into pages of different sizes. The first page
// has no "prev" or "first" link, the last has no "next" or "last", and a list that fits one page
// has no Link header at all.
TEST_F(FakeGithubRest, ListsIssueCommentsInPagesWithLinkHeaders) {
  const std::string base = server_->Origin() + "/repos/acme/widgets/issues/7/comments";
  // With two per page there are two pages, so page 9 is empty and its "prev" leads to page 2, the
  // last that exists, not to page 8. Values that make no sense, per_page=0 and page=x, fall back
  // to the defaults. The links put per_page first even when the request has page first.
  struct Case {
    std::string query;
    std::vector<int64_t> ids;
    std::string link;
  } cases[] = {
      {"", {101, 102, 103}, ""},
      {"?per_page=2",
       {101, 102},
       "<" + base + "?per_page=2&page=2>; rel=\"next\", <" + base + "?per_page=2&page=2>; rel=\"last\""},
      {"?per_page=2&page=2",
       {103},
       "<" + base + "?per_page=2&page=1>; rel=\"prev\", <" + base + "?per_page=2&page=1>; rel=\"first\""},
      {"?page=2&per_page=1",
       {102},
       "<" + base + "?per_page=1&page=1>; rel=\"prev\", <" + base + "?per_page=1&page=3>; rel=\"next\", <" + base +
           "?per_page=1&page=3>; rel=\"last\", <" + base + "?per_page=1&page=1>; rel=\"first\""},
      {"?per_page=2&page=9",
       {},
       "<" + base + "?per_page=2&page=2>; rel=\"prev\", <" + base + "?per_page=2&page=1>; rel=\"first\""},
      {"?per_page=0&page=x", {101, 102, 103}, ""},
  };
  for (const Case& c : cases) {
    auto res = client_->Get(("/repos/acme/widgets/issues/7/comments" + c.query).c_str(), Auth());
    ASSERT_TRUE(res) << c.query;
    EXPECT_EQ(res->status, 200) << c.query;
    std::vector<int64_t> ids;
    for (const CommentRec& rec : Decode<std::vector<CommentRec>>(res->body)) ids.push_back(rec.ID);
    // Compares the order too: the comments come in the order in which they are stored.
    EXPECT_EQ(ids, c.ids) << c.query;
    EXPECT_EQ(res->get_header_value("Link"), c.link) << c.query;
  }
}

// The earlier commits, oldest first, then the head, paged; GitHub lists at
// most 250 of a pull request's commits.
TEST_F(FakeGithubRest, ListsThePullRequestsCommitsUpToGitHubsLimit) {
  std::string commits;
  // Builds "c0","c1" up to "c299" as the inside of a JSON array; the comma goes in front of each
  // item but the first.
  for (int i = 0; i < 300; ++i) commits += Sprint(i ? "," : "", "\"c", i, "\"");
  // Two pull requests: number 1 is short enough to compare in full, number 2 has 300 earlier
  // commits and exceeds the limit. The seed brings its own token "t", which the requests below
  // use.
  ASSERT_TRUE(server_->Seed(Sprintf(R"({"tokens":{"t":"u"},"pulls":[{"owner":"o","repo":"r","number":1,)"
                                    R"("headSha":"h1","commits":["c0","c1"]},{"owner":"o","repo":"r","number":2,)"
                                    R"("headSha":"h2","commits":[%s]}]})",
                                    commits)));
  auto res = client_->Get("/repos/o/r/pulls/1/commits", Auth("t"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  std::vector<std::string> shas;
  for (const HeadRec& c : Decode<std::vector<HeadRec>>(res->body)) shas.push_back(c.SHA);
  // The head is seeded apart from the commits, yet has to appear in the list, after them.
  EXPECT_EQ(shas, (std::vector<std::string>{"c0", "c1", "h1"}));
  EXPECT_EQ(res->get_header_value("Link"), "");

  size_t listed = 0;
  // The 250 entries fill pages of 100, 100 and 50, and page 4 is empty. So only pages 1 and 2 have
  // a next page, which is what page < 3 states.
  for (int page = 1; page <= 4; ++page) {
    res = client_->Get(Sprint("/repos/o/r/pulls/2/commits?per_page=100&page=", page).c_str(), Auth("t"));
    ASSERT_TRUE(res);
    listed += Decode<std::vector<HeadRec>>(res->body).size();
    EXPECT_EQ(res->get_header_value("Link").find("rel=\"next\"") != std::string::npos, page < 3) << page;
  }
  // The limit holds for the sum over the pages: 300 commits and the head would be 301.
  EXPECT_EQ(listed, 250u);
  // Pull request 3 was not seeded, and must give 404 and not an empty list.
  res = client_->Get("/repos/o/r/pulls/3/commits", Auth("t"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 404);
}

// Asks for 500 per page out of 150 comments, so that the cap at 100 and the whole list give
// different counts.
TEST_F(FakeGithubRest, PageSizeIsCappedAtOneHundred) {
  std::string seed = R"({"tokens":{"t":"u"},"pulls":[{"owner":"o","repo":"r","number":1,"issueComments":[)";
  // The std::string around the comma is needed because two string literals cannot be joined with
  // +.
  for (int i = 0; i < 150; ++i) seed += std::string(i ? "," : "") + R"({"author":"u","body":"c"})";
  // The closing text ends, in this order, the comments, the pull request, the list of pull
  // requests and the whole object.
  ASSERT_TRUE(server_->Seed(seed + "]}]}"));
  auto res = client_->Get("/repos/o/r/issues/1/comments?per_page=500", Auth("t"));
  ASSERT_TRUE(res);
  EXPECT_EQ(Decode<std::vector<CommentRec>>(res->body).size(), 100u);
  // The page count follows the capped size: 150 comments at 100 each make 2 pages, while 500 would
  // make one and no Link header. The link still repeats the per_page=500 that was asked for.
  EXPECT_NE(res->get_header_value("Link").find("per_page=500&page=2>; rel=\"last\""), std::string::npos)
      << res->get_header_value("Link");
}

}  // namespace
}  // namespace nw::fake_github
