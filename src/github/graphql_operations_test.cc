// The GraphQL operations against a loopback server, through the real client.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "base/json_writer.h"
#include "github/github.h"
#include "github/graphql_documents.h"
#include "github/operations_testing.h"

namespace nw::github {
namespace {

using testing::CannedResponse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::LoopbackServer;
using testing::NewClient;
using testing::ReadTestdata;

// Each test queues canned answers, builds a client on the server's URL, calls an operation and
// then compares the result and, where it matters, the recorded requests down to the bytes of the
// body. The answers are used in the order they were queued, so the queue is the script for pages
// and repeated attempts. ThreadsPage and CommentsPage wrap a node list in the JSON shape the
// listings decode, while ListThreads and ListComments give both listings one signature so that a
// table can hold either. Error texts are compared whole, since they are composed from the server's
// message, the operation and the reason.
constexpr std::string_view kToken = "ghp_token123";

// The body a GraphQL request must carry: the document and the variables
// (given as their exact JSON text), keys sorted, one line feed at the end.
std::string GraphQLBody(std::string_view document, std::string_view variablesJSON) {
  // Only the document is escaped here. The variables are spliced in as given, so callers must
  // write them in sorted key order themselves, for example after, name, number, owner.
  std::string out = "{\"query\":";
  AppendJSONString(out, document);
  out += ",\"variables\":";
  out += variablesJSON;
  out += "}\n";
  return out;
}

void ExpectGraphQLHeaders(const testing::RecordedRequest& req) {
  EXPECT_EQ(req.method, "POST");
  // ElementsAre wants exactly one value, so a header sent twice fails just as a wrong one does.
  EXPECT_THAT(req.HeaderValues("Authorization"), ElementsAre("Bearer ghp_token123"));
  EXPECT_THAT(req.HeaderValues("Accept"), ElementsAre("application/vnd.github+json"));
  EXPECT_THAT(req.HeaderValues("Content-Type"), ElementsAre("application/json"));
  // graphqlRequest leaves this header out on purpose, and the check fails if one is ever added to
  // these requests.
  EXPECT_THAT(req.HeaderValues("X-GitHub-Api-Version"), IsEmpty());
}

// A page of review threads: `nodes` is the JSON list text.
std::string ThreadsPage(std::string_view nodes, bool hasNext, std::string_view cursor) {
  // The five closing braces end reviewThreads, pullRequest, repository, data and the outer object.
  // The cursor is inserted without escaping, so it must not hold quotes or backslashes.
  return std::string(R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"pageInfo":{"hasNextPage":)") +
         (hasNext ? "true" : "false") + R"(,"endCursor":")" + std::string(cursor) + R"("},"nodes":)" +
         std::string(nodes) + "}}}}}";
}

// The same shape as ThreadsPage with the connection named "comments", which is the member
// GitHubListIssueComments reads. Here too the node list and the cursor go in as raw text.
std::string CommentsPage(std::string_view nodes, bool hasNext, std::string_view cursor) {
  return std::string(R"({"data":{"repository":{"pullRequest":{"comments":{"pageInfo":{"hasNextPage":)") +
         (hasNext ? "true" : "false") + R"(,"endCursor":")" + std::string(cursor) + R"("},"nodes":)" +
         std::string(nodes) + "}}}}}";
}

// Has a null startLine and two comments by different authors, so one thread covers both the
// missing line and the authorship flag.
constexpr std::string_view kThreadA =
    R"({"id":"PRRT_kwDOA1","path":"src/a.cc","startLine":null,"isOutdated":false,"isResolved":false,)"
    R"("comments":{"nodes":[{"body":"first","viewerDidAuthor":true},{"body":"a reply","viewerDidAuthor":false}]}})";
// Differs from kThreadA in every member, so a value read from the wrong thread shows up in the
// comparison.
constexpr std::string_view kThreadB =
    R"({"id":"PRRT_kwDOA2","path":"src/b.cc","startLine":12,"isOutdated":true,"isResolved":true,)"
    R"("comments":{"nodes":[{"body":"second","viewerDidAuthor":false}]}})";

TEST(GraphQLOperationsTest, ListReviewThreadsReadsEveryPage) {
  LoopbackServer server;
  // This page's cursor must come back as "after" in the second request.
  server.Answer({200, ThreadsPage(std::string("[") + std::string(kThreadA) + "]", true, "Y3Vyc29yOjE=")});
  // The last page carries a cursor too. It must not be followed, because hasNextPage is false.
  server.Answer({200, ThreadsPage(std::string("[") + std::string(kThreadB) + "]", false, "Y3Vyc29yOjI=")});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  // Quotes and backslashes in names travel as variable values and cannot
  // reach the document.
  auto threads = GitHubListReviewCommentThreads(*client, GraphQLEndpoint{}, "o\"wn\\er", "re\npo", kToken, 7);
  ASSERT_TRUE(threads.has_value()) << threads.error().Text();

  auto reqs = server.Requests();
  // Two pages, two requests: readAllPages stops at the page that reports no next one.
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& req : reqs) {
    EXPECT_EQ(req.target, "/graphql");
    ExpectGraphQLHeaders(req);
  }
  // The first request has no "after" member at all, not a null one, since pageVariables adds it
  // only when there is a cursor.
  EXPECT_EQ(reqs[0].body,
            GraphQLBody(internal::kReviewThreadsQuery, R"({"name":"re\npo","number":7,"owner":"o\"wn\\er"})"));
  // With a cursor, "after" comes first because the keys are sorted. The other variables stay the
  // same from page to page.
  EXPECT_EQ(reqs[1].body, GraphQLBody(internal::kReviewThreadsQuery,
                                      R"({"after":"Y3Vyc29yOjE=","name":"re\npo","number":7,"owner":"o\"wn\\er"})"));

  ASSERT_EQ(threads->size(), 2u);
  const GithubReviewCommentThread& a = (*threads)[0];
  EXPECT_EQ(a.ID, "PRRT_kwDOA1");
  EXPECT_EQ(a.Path, "src/a.cc");
  // The null startLine in the answer is read as 0.
  EXPECT_EQ(a.StartLine, 0);
  EXPECT_FALSE(a.IsOutdated);
  EXPECT_FALSE(a.IsResolved);
  ASSERT_EQ(a.Comments.Nodes.size(), 2u);
  EXPECT_EQ(a.Comments.Nodes[0].Body, "first");
  EXPECT_TRUE(a.Comments.Nodes[0].ViewerDidAuthor);
  EXPECT_FALSE(a.Comments.Nodes[1].ViewerDidAuthor);
  const GithubReviewCommentThread& b = (*threads)[1];
  EXPECT_EQ(b.ID, "PRRT_kwDOA2");
  EXPECT_EQ(b.StartLine, 12);
  EXPECT_TRUE(b.IsOutdated);
  EXPECT_TRUE(b.IsResolved);
  ASSERT_EQ(b.Comments.Nodes.size(), 1u);
  EXPECT_EQ(b.Comments.Nodes[0].Body, "second");
}

// readAllPages remembers each cursor it has been given and ends without an error when one comes
// back, or when a next page is promised with an empty cursor.
TEST(GraphQLOperationsTest, PagingEndsOnARepeatedCursorOrWhenNoneIsGiven) {
  struct Case {
    const char* name;
    std::vector<std::string> pages;
    // Counts the threads of all pages read, including the page that repeats a cursor: its nodes
    // are added before its cursor is looked at.
    size_t threads;
  };
  const std::string nodes = std::string("[") + std::string(kThreadA) + "]";
  // In the cycle, c1 and c2 are new and lead to requests two and three. The third page gives c1
  // again, so paging ends with three requests and three threads, one from each page.
  const Case cases[] = {
      {"cursor repeated", {ThreadsPage(nodes, true, "c1"), ThreadsPage(nodes, true, "c1")}, 2},
      {"cycle over two cursors",
       {ThreadsPage(nodes, true, "c1"), ThreadsPage(nodes, true, "c2"), ThreadsPage(nodes, true, "c1")},
       3},
      {"next page without a cursor", {ThreadsPage(nodes, true, "")}, 1},
      {"pull request without threads", {ThreadsPage("[]", false, "")}, 0},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    for (const std::string& p : tc.pages) server.Answer({200, p});
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    auto threads = GitHubListReviewCommentThreads(*client, GraphQLEndpoint{}, "o", "r", kToken, 7);
    ASSERT_TRUE(threads.has_value()) << threads.error().Text();
    // Equal counts mean that paging went through every queued page and asked for none beyond them.
    EXPECT_EQ(server.Requests().size(), tc.pages.size());
    EXPECT_EQ(threads->size(), tc.threads);
  }
}

// A listing either succeeds whole or returns only an error. Threads from earlier pages are dropped
// when a later page fails, so a caller cannot take a part for the whole.
TEST(GraphQLOperationsTest, ListFailuresReturnNoThreads) {
  // Repeats the text of kListThreadsDesc, which is local to the operations' source. The two must
  // change together.
  constexpr const char* kDesc = "GraphQL Query Review Comments";
  // Promises a next page, so the operation has to send the second request that meets the 502.
  const std::string onePage = ThreadsPage(std::string("[") + std::string(kThreadA) + "]", true, "c1");
  struct Case {
    const char* name;
    std::vector<CannedResponse> answers;
    std::string error;
  };
  // Errors are checked before data, so an answer with a readable list beside "errors" still fails.
  // Several messages are joined with "; ", and when none has a text the operation's description
  // opens the error. The access token must come out as *** even when the server echoes it in
  // escaped form.
  const Case cases[] = {
      {"null data", {{200, R"({"data":null})"}}, std::string(kDesc) + " - no data in GraphQL response"},
      {"no data member", {{200, "{}"}}, std::string(kDesc) + " - no data in GraphQL response"},
      {"repository not found",
       {{200,
         R"({"data":{"repository":null},"errors":[{"type":"NOT_FOUND","path":["repository"],)"
         R"("locations":[{"line":3,"column":2}],"message":"Could not resolve to a Repository with the name 'o/r'."}]})"}},
       std::string("Could not resolve to a Repository with the name 'o/r'.: ") + kDesc +
           " - error in GraphQL response"},
      {"errors beside readable data",
       {{200,
         R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"pageInfo":{"hasNextPage":false},"nodes":[]}}}},)"
         R"("errors":[{"message":"first problem"},{"message":"second problem"}]})"}},
       std::string("first problem; second problem: ") + kDesc + " - error in GraphQL response"},
      {"an error echoing the token in escapes",
       {{200, R"({"data":null,"errors":[{"message":"bad token \u0025\u0035Cu0067hp_token123"}]})"}},
       std::string("bad token ***: ") + kDesc + " - error in GraphQL response"},
      {"errors without messages",
       {{200, R"({"data":null,"errors":[{"type":"INTERNAL"}]})"}},
       std::string(kDesc) + " - error in GraphQL response"},
      {"pull request missing without errors",
       {{200, R"({"data":{"repository":{"pullRequest":null}}})"}},
       std::string(kDesc) + " - no data in GraphQL response"},
      {"failure on a later page",
       {{200, onePage}, {502, R"({"message":"Server Error"})"}},
       "Server Error: Received unexpected response status code '502 Bad Gateway' from GitHub API"},
      {"rejected token",
       {{401, ReadTestdata("bad_credentials.json")}},
       "Bad credentials: Received unexpected response status code '401 Unauthorized' from GitHub API"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    for (const CannedResponse& a : tc.answers) server.Answer(a);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    auto threads = GitHubListReviewCommentThreads(*client, GraphQLEndpoint{}, "o", "r", kToken, 7);
    ASSERT_FALSE(threads.has_value());
    // The full text is compared, which also fixes the order: GitHub's message first, then the
    // operation or the HTTP reason.
    EXPECT_EQ(threads.error().Text(), tc.error);
  }
}

// The two listings, seen through one form: the number of entries or the error.
using Listing = std::function<Result<size_t>(apiclient::APIClientImpl&, int maxPages)>;

// Gives up the threads and keeps their number. The error is passed on unchanged so that tests can
// compare its text.
Result<size_t> ListThreads(apiclient::APIClientImpl& c, int maxPages) {
  auto r = GitHubListReviewCommentThreads(c, GraphQLEndpoint{}, "o", "r", kToken, 7, maxPages);
  if (!r) return Fail(r.error());
  return r->size();
}

// Counts the comments that were kept, after null entries and other people's comments without a
// usable id have been left out.
Result<size_t> ListComments(apiclient::APIClientImpl& c, int maxPages) {
  auto r = GitHubListIssueComments(c, GraphQLEndpoint{}, "o", "r", kToken, 7, maxPages);
  if (!r) return Fail(r.error());
  return r->size();
}

// A server that always offers one more page cannot keep a listing going:
// past the bound it fails, having asked for exactly that many pages.
TEST(GraphQLOperationsTest, ListingsStopAtThePageBound) {
  struct Case {
    const char* name;
    Listing list;
    std::function<std::string(int)> page;  // the page with the given number
    std::string error;
  };
  // Every page has a new cursor, so the rule about repeated cursors cannot end the paging first.
  // The node lists are empty to show that the bound counts pages, not entries.
  const Case cases[] = {
      {"review threads", ListThreads, [](int n) { return ThreadsPage("[]", true, "c" + std::to_string(n)); },
       "GraphQL Query Review Comments - the listing goes on past 3 pages, the most that is read"},
      {"issue comments", ListComments, [](int n) { return CommentsPage("[]", true, "c" + std::to_string(n)); },
       "List the issue comments of a pull request or issue - the listing goes on past 3 pages, the most that "
       "is read"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    // Three answers are enough: readAllPages compares its page count with the bound before it
    // fetches, so the fourth round fails without a request.
    for (int n = 1; n <= 3; ++n) server.Answer({200, tc.page(n)});
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    Result<size_t> listed = tc.list(*client, 3);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().Text(), tc.error);
    EXPECT_EQ(server.Requests().size(), 3u);
  }
  // The loop above passes its own small bound, so the value of the shared constant is pinned
  // separately.
  EXPECT_EQ(kMaxListPages, 100);
}

// Only an answer that holds the connection and its nodes list is a listing;
// a null or empty connection, or null nodes, would read as "no comments" and
// get every finding posted again. Null entries in a list are skipped, and so
// are other accounts' comments that carry no usable id.
TEST(GraphQLOperationsTest, ListingsNeedTheirListAndSkipNullEntries) {
  // The listing refuses a missing connection and a missing nodes list with the same error, which
  // names the connection.
  const std::string threadsNull = R"({"data":{"repository":{"pullRequest":{"reviewThreads":null}}}})";
  const std::string threadsEmpty = R"({"data":{"repository":{"pullRequest":{"reviewThreads":{}}}}})";
  // The page info is complete here, so it is the check on the nodes that turns this answer into an
  // error.
  const std::string threadsNoNodes =
      R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"pageInfo":{"hasNextPage":false},"nodes":null}}}}})";
  // The pull request is there but lacks the member, which gives the missing list error. A null
  // pull request would give the "no data" error instead.
  const std::string threadsAbsent = R"({"data":{"repository":{"pullRequest":{}}}})";
  const std::string commentsNull = R"({"data":{"repository":{"pullRequest":{"comments":null}}}})";
  const std::string commentsEmpty = R"({"data":{"repository":{"pullRequest":{"comments":{}}}}})";
  const std::string commentsNoNodes =
      R"({"data":{"repository":{"pullRequest":{"comments":{"pageInfo":{"hasNextPage":false},"nodes":null}}}}})";
  const std::string noThreads = "GraphQL Query Review Comments - no reviewThreads list in GraphQL response";
  const std::string noComments =
      "List the issue comments of a pull request or issue - no comments list in GraphQL response";
  struct Case {
    const char* name;
    Listing list;
    std::string answer;
    std::string error;  // empty: success with `entries`
    // The number left after skipping. Failing cases leave it at its default, where it is not
    // looked at.
    size_t entries = 0;
  };
  // In the last case the null entry is skipped first. The second comment's null id cannot be read,
  // but viewerDidAuthor is false, so it is skipped as well. Only the one with id "12" remains,
  // which makes one entry.
  const Case cases[] = {
      {"threads null", ListThreads, threadsNull, noThreads},
      {"threads {}", ListThreads, threadsEmpty, noThreads},
      {"thread nodes null", ListThreads, threadsNoNodes, noThreads},
      {"threads not in the answer", ListThreads, threadsAbsent, noThreads},
      {"comments null", ListComments, commentsNull, noComments},
      {"comments {}", ListComments, commentsEmpty, noComments},
      {"comment nodes null", ListComments, commentsNoNodes, noComments},
      {"null thread skipped", ListThreads,
       ThreadsPage(std::string("[null,") + std::string(kThreadA) + ",null]", false, ""), "", 1},
      {"null comment and a person's comment without id skipped", ListComments,
       CommentsPage(R"([null,{"fullDatabaseId":null,"body":"a person's","viewerDidAuthor":false},)"
                    R"({"fullDatabaseId":"12","body":"mine","viewerDidAuthor":true}])",
                    false, ""),
       "", 1},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer({200, tc.answer});
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    Result<size_t> listed = tc.list(*client, kMaxListPages);
    // An empty expected error marks a case that must succeed.
    if (tc.error.empty()) {
      ASSERT_TRUE(listed.has_value()) << listed.error().Text();
      EXPECT_EQ(*listed, tc.entries);
    } else {
      ASSERT_FALSE(listed.has_value());
      EXPECT_EQ(listed.error().Text(), tc.error);
    }
  }
}

// The listing queries only read, so the client repeats one after a 502; the
// resolve mutation writes and is sent once.
TEST(GraphQLOperationsTest, ListingsAreRepeatedAfterATransientFailureResolvesAreNot) {
  LoopbackServer server;
  // The answers pair up by call: a 502 and a page for the threads, a 502 and a page for the
  // comments, then a lone 502 for the resolve.
  server.Answer({502, R"({"message":"Server Error"})"});
  server.Answer({200, ThreadsPage(std::string("[") + std::string(kThreadA) + "]", false, "")});
  server.Answer({502, R"({"message":"Server Error"})"});
  server.Answer({200, CommentsPage("[]", false, "")});
  // Nothing is queued after this one, since the mutation must report the 502 and not try again.
  server.Answer({502, R"({"message":"Server Error"})"});
  // Built directly rather than with NewClient to pass its own options: a sleep that returns at
  // once, so the repeats cost no waiting time, and a log sink that drops what it is given.
  auto client = apiclient::New("GitHub API", server.URL(),
                               {apiclient::WithSleep([](auto) {}), apiclient::WithLogSink([](std::string_view) {})});
  ASSERT_TRUE(client.has_value());

  Result<size_t> threads = ListThreads(**client, kMaxListPages);
  ASSERT_TRUE(threads.has_value()) << threads.error().Text();
  EXPECT_EQ(*threads, 1u);
  Result<size_t> comments = ListComments(**client, kMaxListPages);
  ASSERT_TRUE(comments.has_value()) << comments.error().Text();
  Status resolved = GitHubResolveReviewCommentThread(**client, GraphQLEndpoint{}, kToken, "PRRT_kwDOA1");
  ASSERT_FALSE(resolved.has_value());
  // The error keeps the HTTP status of the failed attempt.
  EXPECT_EQ(resolved.error().Code(), 502);
  // Two requests for each listing and one for the resolve. A sixth would mean that the mutation
  // was sent twice.
  EXPECT_EQ(server.Requests().size(), 5u);
}

// A huge GraphQL error message carries a few KB into the error.
TEST(GraphQLOperationsTest, GraphQLErrorMessagesAreCapped) {
  LoopbackServer server;
  server.Answer({200, R"({"data":null,"errors":[{"message":")" + std::string(100000, 'e') + R"("}]})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);
  Result<size_t> listed = ListThreads(*client, kMaxListPages);
  ASSERT_FALSE(listed.has_value());
  // The first 4096 bytes are kept, followed by a note with the full size. The operation's name
  // still stands at the end because graphqlError cuts the messages before it adds the description.
  EXPECT_EQ(listed.error().Text(), std::string(4096, 'e') +
                                       " [... cut, 100000 bytes in all]: GraphQL Query Review Comments - error in "
                                       "GraphQL response");
}

TEST(GraphQLOperationsTest, ListIssueCommentsReadsIdsAndAuthorship) {
  LoopbackServer server;
  // fullDatabaseId is a BigInt: a JSON string, possibly beyond 32 bits.
  server.Answer({200, CommentsPage(R"([{"fullDatabaseId":"2547831297","id":"IC_kwDOA1","body":"mine",)"
                                   R"("viewerDidAuthor":true,"isMinimized":true},)"
                                   R"({"fullDatabaseId":"9223372036854775807","body":"theirs","viewerDidAuthor":false,)"
                                   R"("isMinimized":false}])",
                                   true, "Y3Vyc29yOnYyOpHOAQ==")});
  // Here the id is a plain JSON number, the other form bigIntValue accepts. The body is empty,
  // which is no reason to skip a comment.
  server.Answer({200, CommentsPage(R"([{"fullDatabaseId":17,"body":"","viewerDidAuthor":true}])", false,
                                   "Y3Vyc29yOnYyOpHOAg==")});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  auto comments = GitHubListIssueComments(*client, GraphQLEndpoint{}, "octo", "repo", kToken, 15);
  ASSERT_TRUE(comments.has_value()) << comments.error().Text();

  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  for (const auto& req : reqs) {
    EXPECT_EQ(req.target, "/graphql");
    ExpectGraphQLHeaders(req);
  }
  // The query gets the pull request's number under the same "number" variable as the thread
  // listing, since both build their variables with pageVariables.
  EXPECT_EQ(reqs[0].body, GraphQLBody(internal::kIssueCommentsQuery, R"({"name":"repo","number":15,"owner":"octo"})"));
  EXPECT_EQ(reqs[1].body, GraphQLBody(internal::kIssueCommentsQuery,
                                      R"({"after":"Y3Vyc29yOnYyOpHOAQ==","name":"repo","number":15,"owner":"octo"})"));

  ASSERT_EQ(comments->size(), 3u);
  // Larger than 2147483647, so it would not survive a signed 32-bit integer on the way.
  EXPECT_EQ((*comments)[0].ID, 2547831297);
  EXPECT_EQ((*comments)[0].Body, "mine");
  EXPECT_TRUE((*comments)[0].ViewerDidAuthor);
  // Comes from the "id" member and is separate from the numeric ID above. The minimize test passes
  // an ID of this form as its subject.
  EXPECT_EQ((*comments)[0].NodeID, "IC_kwDOA1");
  EXPECT_TRUE((*comments)[0].IsMinimized);
  EXPECT_FALSE((*comments)[1].IsMinimized);
  // The largest value that bigIntValue can return. One more is refused, as the next test shows.
  EXPECT_EQ((*comments)[1].ID, INT64_MAX);
  EXPECT_EQ((*comments)[1].Body, "theirs");
  EXPECT_FALSE((*comments)[1].ViewerDidAuthor);
  EXPECT_EQ((*comments)[2].ID, 17);
  EXPECT_TRUE((*comments)[2].ViewerDidAuthor);
}

// Every comment here has viewerDidAuthor set to true. That is what makes a bad id fatal: the same
// comment from another account would be skipped.
TEST(GraphQLOperationsTest, ListIssueCommentsFailsOnCommentsWithoutAUsableId) {
  constexpr const char* kPrefix = "List the issue comments of a pull request or issue - invalid comment ID ";
  struct Case {
    const char* member;  // the fullDatabaseId member, or "" for none
    std::string error;
  };
  // The number parser must use up the whole text, so "12a" fails at the letter and 1.5 at the
  // point. 9223372036854775808 is one past the 64-bit range, and an empty string holds no digits
  // once its quotes are removed. The error shows the raw JSON, quotes included, or (none) when the
  // member is absent.
  const Case cases[] = {
      {R"("fullDatabaseId":"12a",)", std::string(kPrefix) + "\"12a\" in GraphQL response"},
      {R"("fullDatabaseId":"9223372036854775808",)",
       std::string(kPrefix) + "\"9223372036854775808\" in GraphQL response"},
      {R"("fullDatabaseId":1.5,)", std::string(kPrefix) + "1.5 in GraphQL response"},
      {R"("fullDatabaseId":"",)", std::string(kPrefix) + "\"\" in GraphQL response"},
      {R"("fullDatabaseId":null,)", std::string(kPrefix) + "null in GraphQL response"},
      {"", std::string(kPrefix) + "(none) in GraphQL response"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.member);
    LoopbackServer server;
    // Each member brings its own trailing comma, so the case without one still forms valid JSON.
    server.Answer(
        {200, CommentsPage(std::string("[{") + tc.member + R"("body":"b","viewerDidAuthor":true}])", false, "")});
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    auto comments = GitHubListIssueComments(*client, GraphQLEndpoint{}, "o", "r", kToken, 1);
    ASSERT_FALSE(comments.has_value());
    EXPECT_EQ(comments.error().Text(), tc.error);
  }
}

// The answer holds a perfectly readable comment, yet the error beside it rejects the whole answer.
// Returning the list could hide that entries are absent from it.
TEST(GraphQLOperationsTest, ListIssueCommentsFailsOnGraphQLErrors) {
  LoopbackServer server;
  server.Answer({200, R"({"data":{"repository":{"pullRequest":{"comments":{"pageInfo":{"hasNextPage":false},)"
                      R"("nodes":[{"fullDatabaseId":"1","body":"b","viewerDidAuthor":true}]}}}},)"
                      R"("errors":[{"type":"RATE_LIMITED","message":"API rate limit exceeded"}]})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);
  auto comments = GitHubListIssueComments(*client, GraphQLEndpoint{}, "o", "r", kToken, 1);
  ASSERT_FALSE(comments.has_value());
  EXPECT_EQ(comments.error().Text(),
            "API rate limit exceeded: List the issue comments of a pull request or issue - error in "
            "GraphQL response");
}

// The thread ID is sent both as the thread to resolve and as the client mutation ID, so the two
// values in the body must be equal.
TEST(GraphQLOperationsTest, ResolveSendsTheThreadIdTwice) {
  LoopbackServer server;
  server.Answer({200, R"({"data":{"resolveReviewThread":{"clientMutationId":"PRRT_kwDOA1"}}})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  Status r = GitHubResolveReviewCommentThread(*client, GraphQLEndpoint{}, kToken, "PRRT_kwDOA1");
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].target, "/graphql");
  ExpectGraphQLHeaders(reqs[0]);
  // Written out in full instead of built with GraphQLBody, so a change to the mutation's own text
  // shows here as well.
  EXPECT_EQ(reqs[0].body,
            "{\"query\":\"\\nmutation($input: ResolveReviewThreadInput!) {\\n  resolveReviewThread(input: "
            "$input) {\\n    clientMutationId\\n  }\\n}\\n\",\"variables\":{\"input\":{\"clientMutationId\":"
            "\"PRRT_kwDOA1\",\"threadId\":\"PRRT_kwDOA1\"}}}\n");
}

TEST(GraphQLOperationsTest, MinimizeHidesTheCommentAsADuplicate) {
  LoopbackServer server;
  // A null inside the payload is still a success: postGraphQL asks only that there is data and
  // that there are no errors.
  server.Answer({200, R"({"data":{"minimizeComment":{"clientMutationId":null}}})"});
  // Queued for the second call. The null payload comes with an error, and it is the error that
  // makes the call fail.
  server.Answer({200, R"({"data":{"minimizeComment":null},"errors":[{"type":"NOT_FOUND","path":["minimizeComment"],)"
                      R"("message":"Could not resolve to a node with the global id of 'IC_x'"}]})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  Status r = GitHubMinimizeComment(*client, GraphQLEndpoint{}, kToken, "IC_kwDOA1");
  EXPECT_TRUE(r.has_value()) << r.error().Text();
  Status refused = GitHubMinimizeComment(*client, GraphQLEndpoint{}, kToken, "IC_x");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Text(),
            "Could not resolve to a node with the global id of 'IC_x': GraphQL Minimize Comment - error in GraphQL "
            "response");
  // The refusal arrived in a 200 answer and the error carries that status, so a code of 200 does
  // not mean success.
  EXPECT_EQ(refused.error().Code(), 200);
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  ExpectGraphQLHeaders(reqs[0]);
  EXPECT_EQ(reqs[0].body, GraphQLBody(internal::kMinimizeCommentMutation,
                                      R"({"input":{"classifier":"DUPLICATE","subjectId":"IC_kwDOA1"}})"));
}

// Several threads in one request: one aliased field each, every thread ID a
// variable; a field GitHub answers with null and names in an error fails on
// its own, the others stand.
TEST(GraphQLOperationsTest, ResolveThreadsInOneRequestWithAnOutcomePerThread) {
  LoopbackServer server;
  // Covers three outcomes: t0 and t2 are answered, t1 is null and named by the error's path, and
  // t3 is null with no error naming it.
  server.Answer({200, R"({"data":{"t0":{"clientMutationId":"A"},"t1":null,"t2":{"clientMutationId":"C"},"t3":null},)"
                      R"("errors":[{"type":"NOT_FOUND","path":["t1"],"locations":[{"line":3,"column":3}],)"
                      R"("message":"Could not resolve to a node with the global id of 'B'"}]})"});
  auto client = NewClient(server.URL());
  ASSERT_NE(client, nullptr);

  // The second ID holds a quote and a brace, which would break the document if IDs were pasted
  // into it. As a variable it is only escaped.
  auto outcomes = GitHubResolveReviewThreads(*client, GraphQLEndpoint{}, kToken, {"A", "B\"}", "C", "D"});
  ASSERT_TRUE(outcomes.has_value()) << outcomes.error().Text();
  auto reqs = server.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  ExpectGraphQLHeaders(reqs[0]);
  // The expected document depends on the number of threads alone. The variables are named like the
  // aliases, so thread i is found under the same name in the request and in the answer.
  EXPECT_EQ(reqs[0].body,
            GraphQLBody(internal::ResolveThreadsMutation(4),
                        R"({"t0":{"clientMutationId":"A","threadId":"A"},"t1":{"clientMutationId":"B\"}",)"
                        R"("threadId":"B\"}"},"t2":{"clientMutationId":"C","threadId":"C"},)"
                        R"("t3":{"clientMutationId":"D","threadId":"D"}})"));
  // One outcome for each thread, in the order of the IDs passed in.
  ASSERT_EQ(outcomes->size(), 4u);
  EXPECT_TRUE((*outcomes)[0].has_value());
  ASSERT_FALSE((*outcomes)[1].has_value());
  EXPECT_EQ((*outcomes)[1].error().Text(),
            "Could not resolve to a node with the global id of 'B': GraphQL Resole Review Comments - error in "
            "GraphQL response");
  // The status belongs to the request as a whole, so a thread that failed on its own carries the
  // 200 too.
  EXPECT_EQ((*outcomes)[1].error().Code(), 200);
  EXPECT_TRUE((*outcomes)[2].has_value());
  // Null without an error naming it: no answer for that thread.
  ASSERT_FALSE((*outcomes)[3].has_value());
  // An error without a field in its path would have been reported here instead. This answer has
  // none, so the thread gets the "no data" text.
  EXPECT_EQ((*outcomes)[3].error().Text(), "GraphQL Resole Review Comments - no data in GraphQL response");
}

// When the request is rejected or the answer has no data, the outer result fails and there are no
// outcomes for single threads. The outcome list exists only when there is data to look the aliases
// up in.
TEST(GraphQLOperationsTest, ResolveThreadsFailsAsAWhole) {
  constexpr const char* kDesc = "GraphQL Resole Review Comments";
  struct Case {
    const char* name;
    CannedResponse answer;
    // The expected error code: 401 for an HTTP failure, but 200 where GitHub refused inside a
    // successful answer.
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"rejected token",
       {401, ReadTestdata("bad_credentials.json")},
       401,
       "Bad credentials: Received unexpected response status code '401 Unauthorized' from GitHub API"},
      {"refused as a whole",
       {200, R"({"data":null,"errors":[{"type":"FORBIDDEN","message":"Resource not accessible by integration"}]})"},
       200,
       std::string("Resource not accessible by integration: ") + kDesc + " - error in GraphQL response"},
      {"no data", {200, "{}"}, 200, std::string(kDesc) + " - no data in GraphQL response"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer(tc.answer);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    auto outcomes = GitHubResolveReviewThreads(*client, GraphQLEndpoint{}, kToken, {"A", "B"});
    ASSERT_FALSE(outcomes.has_value());
    EXPECT_EQ(outcomes.error().Text(), tc.error);
    EXPECT_EQ(outcomes.error().Code(), tc.status);
  }
  // Too many, or none: refused before any request.
  auto client = NewClient(testing::UnusedLoopbackURL());
  ASSERT_NE(client, nullptr);
  // An empty list is out of range, just like one that is too long. No mutation is built for it.
  EXPECT_FALSE(GitHubResolveReviewThreads(*client, GraphQLEndpoint{}, kToken, {}).has_value());
  // 51 is one past the limit. The text shows that the range check failed the call, not the attempt
  // to connect.
  EXPECT_EQ(
      GitHubResolveReviewThreads(*client, GraphQLEndpoint{}, kToken, std::vector<std::string>(51, "T")).error().Text(),
      std::string(kDesc) + " - 51 threads in one request, the most is 50");
}

// A single thread goes through postGraphQL, while the batch reads its answer with code of its own,
// so the same kinds of failure are tested for each.
TEST(GraphQLOperationsTest, ResolveFailures) {
  struct Case {
    const char* name;
    CannedResponse answer;
    int status;
    std::string error;
  };
  const Case cases[] = {
      {"rejected token",
       {401, ReadTestdata("bad_credentials.json")},
       401,
       "Bad credentials: Received unexpected response status code '401 Unauthorized' from GitHub API"},
      // A mutation GitHub refuses still answers 200, with "errors".
      {"errors in a 200 answer",
       {200, ReadTestdata("graphql_errors.json")},
       200,
       "seate does not have a verified email, which is required to enable auto-merging.: GraphQL "
       "Resole Review Comments - error in GraphQL response"},
      {"null data", {200, R"({"data":null})"}, 200, "GraphQL Resole Review Comments - no data in GraphQL response"},
  };
  // Each case gets a new server and client, so no answer or recorded request carries over to the
  // next one.
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.name);
    LoopbackServer server;
    server.Answer(tc.answer);
    auto client = NewClient(server.URL());
    ASSERT_NE(client, nullptr);
    Status r = GitHubResolveReviewCommentThread(*client, GraphQLEndpoint{}, kToken, "PRRT_x");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().Text(), tc.error);
    EXPECT_EQ(r.error().Code(), tc.status);
  }
}

TEST(GraphQLOperationsTest, TransportFailures) {
  auto client = NewClient(testing::UnusedLoopbackURL());
  ASSERT_NE(client, nullptr);
  Status r = GitHubResolveReviewCommentThread(*client, GraphQLEndpoint{}, kToken, "PRRT_x");
  ASSERT_FALSE(r.has_value());
  // No HTTP answer arrived, so there is no status to report and the code is 0.
  EXPECT_EQ(r.error().Code(), 0);
  auto threads = GitHubListReviewCommentThreads(*client, GraphQLEndpoint{}, "o", "r", kToken, 1);
  ASSERT_FALSE(threads.has_value());
  auto comments = GitHubListIssueComments(*client, GraphQLEndpoint{}, "o", "r", kToken, 1);
  ASSERT_FALSE(comments.has_value());
  // The client's error, unchanged (libcurl's reason names how many
  // milliseconds the attempt took, which differs from call to call).
  auto withoutElapsed = [](std::string text) {
    // Turns "after 12 ms:" into "after N ms:", for instance, leaving the rest of the text as it
    // is.
    size_t at = text.find(" after ");
    size_t ms = text.find(" ms:", at);
    // A text without both markers is returned unchanged, so the comparison then works on the full
    // text.
    if (at != std::string::npos && ms != std::string::npos) text.replace(at, ms - at, " after N");
    return text;
  };
  // The three texts can be equal only because a transport error does not name the operation.
  EXPECT_EQ(withoutElapsed(threads.error().Text()), withoutElapsed(r.error().Text()));
  EXPECT_EQ(withoutElapsed(comments.error().Text()), withoutElapsed(r.error().Text()));
}

TEST(GraphQLOperationsTest, EndpointFollowsTheBaseURL) {
  struct Case {
    const char* basePath;
    const char* target;
  };
  // For "/api/v3/" the final slash is dropped, the rest ends in "/api/v3", and the endpoint
  // becomes "/../graphql", which the client resolves to "/api/graphql". "/api/v3x" and "/v3" do
  // not have that ending, so they simply get "/graphql" appended, as does "/prefix".
  const Case cases[] = {
      {"", "/graphql"},
      {"/", "/graphql"},
      {"/api/v3", "/api/graphql"},  // GitHub Enterprise Server
      {"/api/v3/", "/api/graphql"},
      {"/ghe/api/v3", "/ghe/api/graphql"},
      {"/prefix", "/prefix/graphql"},
      {"/api/v3x", "/api/v3x/graphql"},
      {"/v3", "/v3/graphql"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.basePath);
    LoopbackServer server;
    server.Answer({200, ThreadsPage("[]", false, "")});
    // The client and GraphQLEndpointFor must get the same base URL, because the endpoint is a path
    // relative to the client's base.
    const std::string base = server.URL(tc.basePath);
    auto client = NewClient(base);
    ASSERT_NE(client, nullptr);
    auto threads = GitHubListReviewCommentThreads(*client, GraphQLEndpointFor(base), "o", "r", kToken, 1);
    ASSERT_TRUE(threads.has_value()) << threads.error().Text();
    auto reqs = server.Requests();
    ASSERT_EQ(reqs.size(), 1u);
    // Compares the target as the server received it, after the client has joined the paths and
    // resolved the "..".
    EXPECT_EQ(reqs[0].target, tc.target);
  }
}

}  // namespace
}  // namespace nw::github
