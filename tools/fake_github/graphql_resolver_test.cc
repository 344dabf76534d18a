// GitHub's GraphQL endpoint of the fake, through real HTTP on loopback.

#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "fake_github/test_fixture.h"

namespace nw::fake_github {
namespace {

using FakeGithubGraphQL = FakeGithubTest;

// The review-thread listing as the program writes it: tabs, literals.
constexpr std::string_view kThreadsQuery = R"(
query {
	repository(owner: "acme", name: "widgets") {
		pullRequest(number: 7) {
			reviewThreads(first: 100) {
				pageInfo { hasNextPage endCursor }
				nodes {
					id
					path
					startLine
					isOutdated
					isResolved
					comments(first: 10) {
						nodes { body viewerDidAuthor }
					}
				}
			}
		}
	}
}
)";

// Compares whole response bodies as strings, so key order counts as well as values: each object
// must list its keys in the order the document selects them. The expected texts also lean on the
// fixture's data, where pull request 7 of acme/widgets holds threads T1 and T2 and comments 101 to
// 103. Changing those fixtures means changing the literals here.
TEST_F(FakeGithubGraphQL, AnswersExactlyTheSelectedFieldsForTheTokensAccount) {
  // The endCursor belongs to the last node returned, here T2. The last query of this test asks for
  // reviewThreads(last: 1) and gets the same cursor on T2's edge, so a cursor follows the node's
  // place in the full list and not its place in the page. totalCount likewise stays 2 there
  // although one edge comes back.
  EXPECT_EQ(
      GraphQL(kThreadsQuery),
      R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"pageInfo":{"hasNextPage":false,"endCursor":"Y3Vyc29yOnYyOjE="},)"
      R"("nodes":[{"id":"T1","path":"src/a.cc","startLine":null,"isOutdated":false,"isResolved":false,)"
      R"("comments":{"nodes":[{"body":"first","viewerDidAuthor":true},{"body":"reply","viewerDidAuthor":false}]}},)"
      R"({"id":"T2","path":"src/b.cc","startLine":null,"isOutdated":true,"isResolved":false,)"
      R"("comments":{"nodes":[{"body":"alice thread","viewerDidAuthor":false}]}}]}}}}})");

  // The same document read by alice flips the authorship flags.
  std::string as_alice = GraphQL(kThreadsQuery, "alice-token");
  // Only the comments of T1 are searched for, since that thread has one comment from each account
  // and so shows both flags changing: true, false for the bot becomes false, true for alice. The
  // full reply is streamed out on failure because a failed find alone would not show what came
  // back.
  EXPECT_NE(as_alice.find(R"({"body":"first","viewerDidAuthor":false},{"body":"reply","viewerDidAuthor":true})"),
            std::string::npos)
      << as_alice;

  // Pull-request comments carry fullDatabaseId as a JSON string (a BigInt).
  EXPECT_EQ(
      GraphQL(R"(query { repository(owner: "acme", name: "widgets") { pullRequest(number: 7) {
                        comments(first: 100) { pageInfo { hasNextPage endCursor }
                          nodes { fullDatabaseId body viewerDidAuthor } } } } })"),
      R"({"data":{"repository":{"pullRequest":{"comments":{"pageInfo":{"hasNextPage":false,"endCursor":"Y3Vyc29yOnYyOjI="},)"
      R"("nodes":[{"fullDatabaseId":"101","body":"bot says","viewerDidAuthor":true},)"
      R"({"fullDatabaseId":"102","body":"alice says","viewerDidAuthor":false},)"
      R"({"fullDatabaseId":"103","body":"bot again","viewerDidAuthor":true}]}}}}})");

  // Aliases, __typename, interfaces, enums and nullable lines.
  EXPECT_EQ(GraphQL(R"({ viewer { __typename login } r: repository(owner: "ACME", name: "widgets") {
                         nameWithOwner pullRequest(number: 7) { state headRefOid author { login }
                         reviewThreads(last: 1) { totalCount edges { cursor node { line originalLine
                         startLine originalStartLine diffSide subjectType resolvedBy { login } } } } } } })"),
            R"({"data":{"viewer":{"__typename":"User","login":"nw-bot"},"r":{"nameWithOwner":"acme/widgets",)"
            R"("pullRequest":{"state":"OPEN","headRefOid":"abc123","author":{"login":"octocat"},)"
            R"("reviewThreads":{"totalCount":2,"edges":[{"cursor":"Y3Vyc29yOnYyOjE=","node":{"line":null,)"
            R"("originalLine":3,"startLine":null,"originalStartLine":2,"diffSide":"RIGHT","subjectType":"LINE",)"
            R"("resolvedBy":null}}]}}}}})");
}

// Walks the two threads one per page, feeding the cursor in as a variable, then checks both ends
// of the comment list. In the closing query, "after" on the last comment's cursor gives an empty
// page with null cursors, while "before" on that same cursor with last: 1 gives the second of
// three comments, so a previous page still exists.
TEST_F(FakeGithubGraphQL, PagesWithCursorsGivenAsVariables) {
  // $after is declared as String without "!", which lets the first request send null for it.
  // Declared as String!, the null would be refused before the first page was read.
  const std::string doc =
      "query($owner: String!, $name: String!, $number: Int!, $after: String) { repository(owner: $owner, name: "
      "$name) { pullRequest(number: $number) { reviewThreads(first: 1, after: $after) { pageInfo { hasNextPage "
      "endCursor } nodes { id } } } } }";
  // Holds JSON text, not a plain string: the bare word null for the first page, later a cursor
  // that carries its own quotes. It has to go in through Raw, because String would send the first
  // value as the word "null" in quotes.
  std::string after = "null";
  std::vector<std::string> pages;
  // Two rounds are expected. The bound of four stops the loop if the server never reports a last
  // page, and the size check after it then fails instead of the test hanging.
  for (int i = 0; i < 4; ++i) {
    JsonBuilder b;
    b.BeginObject().Key("query").String(doc).Key("variables").BeginObject();
    b.Key("owner").String("acme").Key("name").String("widgets").Key("number").Int(7).Key("after").Raw(after);
    b.EndObject().EndObject();
    // Posted through the client directly because the request needs a "variables" object beside the
    // query, and the GraphQL helper is given only a document and, at times, a token.
    auto res = client_->Post("/graphql", Auth(), b.Take(), "application/json");
    ASSERT_TRUE(res);
    pages.push_back(res->body);
    // The page is stored before this check, so the last page is also in the list when the loop
    // ends.
    if (res->body.find("\"hasNextPage\":false") != std::string::npos) break;
    // The cursor is written out rather than parsed from the reply. This holds only because the
    // first page must end with this very endCursor, which the comparison of pages[0] confirms. It
    // suits a list of exactly two pages; with a third page this value would fetch the second one
    // again.
    after = "\"Y3Vyc29yOnYyOjA=\"";
  }
  // Must be an ASSERT, since pages[0] and pages[1] are indexed next and a shorter list would be
  // read out of bounds.
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[0], R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"pageInfo":{"hasNextPage":true,)"
                      R"("endCursor":"Y3Vyc29yOnYyOjA="},"nodes":[{"id":"T1"}]}}}}})");
  // T2 alone shows that "after" excludes the node the cursor names: starting at that node would
  // have returned T1 again.
  EXPECT_EQ(pages[1], R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"pageInfo":{"hasNextPage":false,)"
                      R"("endCursor":"Y3Vyc29yOnYyOjE="},"nodes":[{"id":"T2"}]}}}}})");

  // Past the end: no nodes and no cursors; "before" and "last" page backwards.
  EXPECT_EQ(
      GraphQL(R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 7) {
      a: comments(first: 5, after: "Y3Vyc29yOnYyOjI=") { pageInfo { hasNextPage startCursor endCursor } nodes { body } }
      b: comments(last: 1, before: "Y3Vyc29yOnYyOjI=") { pageInfo { hasPreviousPage } nodes { body } } } } })"),
      R"({"data":{"repository":{"pullRequest":{"a":{"pageInfo":{"hasNextPage":false,"startCursor":null,)"
      R"("endCursor":null},"nodes":[]},"b":{"pageInfo":{"hasPreviousPage":true},"nodes":[{"body":"alice says"}]}}}}})");
}

// Covers documents refused before a field runs, so the replies carry "errors" and no "data" key at
// all. Where a path is given it starts with the operation, as in "query" or "query Q", unlike the
// paths of failures at run time. Lines and columns count from 1: in "{ repository(...", the field
// starts at column 3, and a document that breaks off after 24 characters is reported at column 25.
TEST_F(FakeGithubGraphQL, ReportsProblemsInGitHubsShape) {
  struct Case {
    const char* name;
    std::string document;
    // The full expected body. Some entries use the raw string delimiter j because their message
    // ends in a parenthesis right before the closing JSON quote, and that pair of characters would
    // end a plain raw literal early. One entry expects two errors from a single document: the
    // undeclared $o first, then the unused $n.
    std::string answer;
  } cases
      [] =
          {
              {"unknown field", R"({ repository(owner: "acme", name: "widgets") { nope } })",
               R"({"errors":[{"path":["query","repository","nope"],"extensions":{"code":"undefinedField","typeName":"Repository","fieldName":"nope"},"locations":[{"line":1,"column":48}],"message":"Field 'nope' doesn't exist on type 'Repository'"}]})"},
              {"missing argument", R"({ repository(owner: "acme") { id } })",
               R"({"errors":[{"path":["query","repository"],"extensions":{"code":"missingRequiredArguments","className":"Field","name":"repository","arguments":"name"},"locations":[{"line":1,"column":3}],"message":"Field 'repository' is missing required arguments: name"}]})"},
              {"argument of the wrong kind",
               R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: "7") { id } } })",
               R"({"errors":[{"path":["query","repository","pullRequest"],"extensions":{"code":"argumentLiteralsIncompatible","typeName":"Field","argumentName":"number"},"locations":[{"line":1,"column":48}],"message":"Argument 'number' on Field 'pullRequest' has an invalid value (\"7\"). Expected type 'Int!'."}]})"},
              {"unknown argument", R"({ viewer { login(x: 1) } })",
               R"({"errors":[{"path":["query","viewer","login"],"extensions":{"code":"argumentNotAccepted","name":"login","typeName":"Field","argumentName":"x"},"locations":[{"line":1,"column":12}],"message":"Field 'login' doesn't accept argument 'x'"}]})"},
              {"selection on a scalar", R"({ viewer { login { a b } } })",
               R"j({"errors":[{"path":["query","viewer","login"],"extensions":{"code":"selectionMismatch","nodeName":"field 'login'"},"locations":[{"line":1,"column":12}],"message":"Selections can't be made on scalars (field 'login' returns String! but has selections [a, b])"}]})j"},
              {"object without selection", R"(query Q { viewer })",
               R"j({"errors":[{"path":["query Q","viewer"],"extensions":{"code":"selectionMismatch","nodeName":"field 'viewer'"},"locations":[{"line":1,"column":11}],"message":"Field must have selections (field 'viewer' returns User! but has no selections. Did you mean 'viewer { ... }'?)"}]})j"},
              {"undeclared and unused variables", R"(query($n: Int!) { repository(owner: $o, name: "w") { id } })",
               R"({"errors":[{"path":["query","repository"],"extensions":{"code":"variableNotDefined","variableName":"o"},"locations":[{"line":1,"column":37}],"message":"Variable $o is used by anonymous query but not declared"},)"
               R"({"path":["query"],"extensions":{"code":"variableNotUsed","variableName":"n"},"locations":[{"line":1,"column":7}],"message":"Variable $n is declared by anonymous query but not used"}]})"},
              {"variable of another type",
               R"(query($n: String!) { repository(owner: "a", name: "w") { pullRequest(number: $n) { id } } })",
               R"j({"errors":[{"path":["query","repository","pullRequest"],"extensions":{"code":"variableMismatch","variableName":"n","typeName":"String!","argumentName":"number","errorMessage":"Type mismatch"},"locations":[{"line":1,"column":78}],"message":"Type mismatch on variable $n and argument number (String! / Int!)"}]})j"},
              {"nullable variable for a required argument", R"(query($n: Int) { repository(owner: "a", name: "w") { pullRequest(number: $n) { id } } })", R"j({"errors":[{"path":["query","repository","pullRequest"],"extensions":{"code":"variableMismatch","variableName":"n","typeName":"Int","argumentName":"number","errorMessage":"Nullability mismatch"},"locations":[{"line":1,"column":74}],"message":"Nullability mismatch on variable $n and argument number (Int / Int!)"}]})j"},
              {"required variable without value", R"(query($o: String!) { repository(owner: $o, name: "w") { id } })",
               R"({"errors":[{"locations":[{"line":1,"column":7}],"message":"Variable $o of type String! was provided invalid value"}]})"},
              {"syntax", R"({ repository(owner: "a" )",
               R"({"errors":[{"locations":[{"line":1,"column":25}],"message":"Unexpected end of document"}]})"},
              {"mutation field in a query", R"({ resolveReviewThread(input: {threadId: "T1"}) { clientMutationId } })",
               R"({"errors":[{"path":["query","resolveReviewThread"],"extensions":{"code":"undefinedField","typeName":"Query","fieldName":"resolveReviewThread"},"locations":[{"line":1,"column":3}],"message":"Field 'resolveReviewThread' doesn't exist on type 'Query'"}]})"},
              {"two operations without a name", "query A { viewer { login } } query B { viewer { login } }",
               R"({"errors":[{"message":"An operation name is required"}]})"},
          };
  // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed. The
  // cases can share one server because none of them changes its state.
  for (const Case& c : cases) EXPECT_EQ(GraphQL(c.document), c.answer) << c.name;
}

// Here the document is valid and a field fails while running, so "data" stays in the reply with a
// null and the error stands beside it. The path begins at the top field, without the operation
// name.
TEST_F(FakeGithubGraphQL, FailedFieldsBecomeNullBesideTheirErrors) {
  struct Case {
    const char* name;
    std::string document;
    // The null and the path can point to different levels. For a connection that fails,
    // pullRequest becomes null and a sibling such as "number" is lost with it, yet the path still
    // runs down to reviewThreads or comments. The page size case sits just over the limit: 101 is
    // refused, while other tests here request 100 and get their nodes.
    std::string answer;
  } cases[] = {
      {"unknown repository", R"({ repository(owner: "acme", name: "nope") { id } })",
       R"({"data":{"repository":null},"errors":[{"type":"NOT_FOUND","path":["repository"],"locations":[{"line":1,"column":3}],"message":"Could not resolve to a Repository with the name 'acme/nope'."}]})"},
      {"unknown pull request", R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 8) { id } } })",
       R"({"data":{"repository":{"pullRequest":null}},"errors":[{"type":"NOT_FOUND","path":["repository","pullRequest"],"locations":[{"line":1,"column":48}],"message":"Could not resolve to a PullRequest with the number of 8."}]})"},
      // reviewThreads is non-null, so its failure nulls the pull request.
      {"no page size",
       R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 7) { number reviewThreads { totalCount } } } })",
       R"({"data":{"repository":{"pullRequest":null}},"errors":[{"type":"MISSING_PAGINATION_BOUNDARIES","path":["repository","pullRequest","reviewThreads"],"locations":[{"line":1,"column":80}],"message":"You must provide a `first` or `last` value to properly paginate the `reviewThreads` connection."}]})"},
      {"page too large",
       R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 7) { comments(first: 101) { totalCount } } } })",
       R"({"data":{"repository":{"pullRequest":null}},"errors":[{"type":"EXCESSIVE_PAGINATION","path":["repository","pullRequest","comments"],"locations":[{"line":1,"column":73}],"message":"Requesting 101 records on the `comments` connection exceeds the `first` limit of 100 records."}]})"},
      {"cursor not handed out",
       R"({ repository(owner: "acme", name: "widgets") { pullRequest(number: 7) { comments(first: 1, after: "abc") { totalCount } } } })",
       R"({"data":{"repository":{"pullRequest":null}},"errors":[{"path":["repository","pullRequest","comments"],"locations":[{"line":1,"column":73}],"message":"`abc` does not appear to be a valid cursor."}]})"},
  };
  for (const Case& c : cases) EXPECT_EQ(GraphQL(c.document), c.answer) << c.name;
}

// Resolving is open to an account that did not start the thread, and the account of the token is
// recorded as the resolver. The steps build on each other: T2 is resolved by the bot first, and T1
// must still be open when the state is read, before alice resolves it.
TEST_F(FakeGithubGraphQL, ResolvesThreadsOfAnyAuthor) {
  const std::string mutation = R"(
mutation {
    resolveReviewThread(input: {threadId: "T2", clientMutationId: "T2"}) {
        clientMutationId
    }
}
)";
  // The reply only echoes the clientMutationId that was sent, so it does not prove that the thread
  // changed. The stored state is read next for that reason.
  EXPECT_EQ(GraphQL(mutation), R"({"data":{"resolveReviewThread":{"clientMutationId":"T2"}}})");
  FakeState state = server_->State();
  EXPECT_TRUE(state.Pulls[0].ReviewThreads[1].Resolved);
  EXPECT_EQ(state.Pulls[0].ReviewThreads[1].ResolvedBy, "nw-bot");  // the thread is alice's
  // T1 must be untouched, which rules out a mutation that resolves the wrong thread or all of
  // them.
  EXPECT_FALSE(state.Pulls[0].ReviewThreads[0].Resolved);

  // The input as a variable, and the thread read back through the payload.
  auto res = client_->Post(
      "/graphql", Auth("alice-token"),
      R"({"query":"mutation($in: ResolveReviewThreadInput!) { resolveReviewThread(input: $in) { clientMutationId thread { id isResolved resolvedBy { login } } } }","variables":{"in":{"threadId":"T1"}}})",
      "application/json");
  ASSERT_TRUE(res);
  // clientMutationId is null because this input has none. The thread in the payload already shows
  // isResolved true and alice as resolver, so the payload is read after the change has been
  // applied.
  EXPECT_EQ(res->body,
            R"({"data":{"resolveReviewThread":{"clientMutationId":null,"thread":{"id":"T1","isResolved":true,)"
            R"("resolvedBy":{"login":"alice"}}}}})");

  // An unknown id is found out only while the mutation runs: the field becomes null under "data"
  // and the error has the type NOT_FOUND.
  EXPECT_EQ(
      GraphQL(R"(mutation { resolveReviewThread(input: {threadId: "nope"}) { clientMutationId } })"),
      R"({"data":{"resolveReviewThread":null},"errors":[{"type":"NOT_FOUND","path":["resolveReviewThread"],)"
      R"("locations":[{"line":1,"column":12}],"message":"Could not resolve to a node with the global id of 'nope'"}]})");
  // Leaving out the required threadId is caught earlier, when the document is checked, so there is
  // no "data" and the path starts with "mutation". The error blames the whole input argument and
  // prints its literal back.
  EXPECT_EQ(
      GraphQL(R"(mutation { resolveReviewThread(input: {clientMutationId: "x"}) { clientMutationId } })"),
      R"({"errors":[{"path":["mutation","resolveReviewThread"],"extensions":{"code":"argumentLiteralsIncompatible",)"
      R"("typeName":"Field","argumentName":"input"},"locations":[{"line":1,"column":12}],"message":"Argument )"
      R"('input' on Field 'resolveReviewThread' has an invalid value ({clientMutationId: \"x\"}). Expected type )"
      R"('ResolveReviewThreadInput!'."}]})");
}

// Hides comments 102 and 103 in two separate requests, then lists all three, so the listing must
// come after both mutations. Comment 101 is never hidden and shows the default of false with a
// null reason.
TEST_F(FakeGithubGraphQL, MinimizesCommentsWhichTheListingThenShowsHidden) {
  // The classifier is an enum, written bare in the document, and comes back as a reason in lower
  // case with a hyphen: OFF_TOPIC becomes "off-topic". Inside JSON variables, as in the next
  // request, the same kind of value has to be a quoted string.
  EXPECT_EQ(GraphQL(R"(mutation { minimizeComment(input: {subjectId: "IC_kwDO102", classifier: OFF_TOPIC}) {
                          minimizedComment { __typename isMinimized minimizedReason viewerCanMinimize } } })"),
            R"({"data":{"minimizeComment":{"minimizedComment":{"__typename":"IssueComment","isMinimized":true,)"
            R"("minimizedReason":"off-topic","viewerCanMinimize":true}}}})");
  // The classifier as a variable, as the program sends it.
  auto res = client_->Post(
      "/graphql", Auth(),
      R"({"query":"mutation($input: MinimizeCommentInput!) { minimizeComment(input: $input) { clientMutationId } }",)"
      R"("variables":{"input":{"subjectId":"IC_kwDO103","classifier":"DUPLICATE"}}})",
      "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, R"({"data":{"minimizeComment":{"clientMutationId":null}}})");
  EXPECT_EQ(GraphQL(R"(query { repository(owner: "acme", name: "widgets") { pullRequest(number: 7) {
                        comments(first: 100) { nodes { id isMinimized minimizedReason } } } } })"),
            R"({"data":{"repository":{"pullRequest":{"comments":{"nodes":[)"
            R"({"id":"IC_kwDO101","isMinimized":false,"minimizedReason":null},)"
            R"({"id":"IC_kwDO102","isMinimized":true,"minimizedReason":"off-topic"},)"
            R"({"id":"IC_kwDO103","isMinimized":true,"minimizedReason":"duplicate"}]}}}}})");
  // Index 2 is IC_kwDO103, the third comment in the listing. The state already holds the reason in
  // its reply form, "duplicate", not the enum name DUPLICATE that was sent.
  FakeState state = server_->State();
  EXPECT_TRUE(state.Pulls[0].IssueComments[2].Minimized);
  EXPECT_EQ(state.Pulls[0].IssueComments[2].MinimizedReason, "duplicate");

  // T1 is the id of an existing review thread, not of a comment. An id of the wrong kind gets the
  // same NOT_FOUND answer as one that does not exist.
  EXPECT_EQ(
      GraphQL(R"(mutation { minimizeComment(input: {subjectId: "T1", classifier: SPAM}) { clientMutationId } })"),
      R"({"data":{"minimizeComment":null},"errors":[{"type":"NOT_FOUND","path":["minimizeComment"],)"
      R"("locations":[{"line":1,"column":12}],"message":"Could not resolve to a node with the global id of 'T1'"}]})");
  // The id is that of a real comment, so the unknown classifier LOUD is the only thing left to
  // refuse. Just a fragment of the message is checked here, which leaves the rest of its wording
  // open.
  EXPECT_NE(GraphQL(R"(mutation { minimizeComment(input: {subjectId: "IC_kwDO101", classifier: LOUD}) {
                          clientMutationId } })")
                .find("has an invalid value"),
            std::string::npos);
}

// Sends complete request bodies, so that the envelope around the document can itself be wrong. Of
// the bodies in the table only the one that is not JSON gets status 400; the others are answered
// with 200, and their problems appear in "errors".
TEST_F(FakeGithubGraphQL, RequestBodiesThatCannotRun) {
  struct Case {
    const char* name;
    // The whole JSON body, not just a document. Quotes within the query therefore need a
    // backslash, which the raw literal passes on unchanged for the JSON reader to undo.
    std::string body;
    int status;
    // Two entries are easy to misread. A variable sent as the string "7" is not converted for an
    // Int! and is refused. With operationName "B" only that operation runs, so the reply has B's
    // login and nothing of the id that A selects.
    std::string answer;
  } cases[] = {
      {"not JSON", "{query", 400,
       R"({"message":"Problems parsing JSON","documentation_url":"https://docs.github.com/graphql"})"},
      {"no query", R"({"variables":{}})", 200,
       R"({"errors":[{"message":"A query attribute must be specified and must be a string."}]})"},
      {"query not a string", R"({"query":5})", 200,
       R"({"errors":[{"message":"A query attribute must be specified and must be a string."}]})"},
      {"variables not an object", R"({"query":"{ viewer { login } }","variables":"x"})", 200,
       R"({"errors":[{"message":"Variables are invalid JSON."}]})"},
      {"variable of the wrong kind",
       R"({"query":"query($n: Int!) { repository(owner: \"a\", name: \"w\") { pullRequest(number: $n) { id } } }","variables":{"n":"7"}})",
       200,
       R"({"errors":[{"locations":[{"line":1,"column":7}],"message":"Variable $n of type Int! was provided invalid value"}]})"},
      {"named operation picked",
       R"({"query":"query A { viewer { id } } query B { viewer { login } }","operationName":"B"})", 200,
       R"({"data":{"viewer":{"login":"nw-bot"}}})"},
      {"unknown operation name", R"({"query":"query A { viewer { id } }","operationName":"C"})", 200,
       R"({"errors":[{"message":"No operation named \"C\""}]})"},
  };
  for (const Case& c : cases) {
    auto res = client_->Post("/graphql", Auth(), c.body, "application/json");
    // Stops the test when no reply arrived, because the two checks below dereference the result.
    ASSERT_TRUE(res) << c.name;
    EXPECT_EQ(res->status, c.status) << c.name;
    EXPECT_EQ(res->body, c.answer) << c.name;
  }
  // The document is valid, so the unknown token is the sole reason for the refusal. The reply is a
  // plain message object with status 401, with neither "data" nor "errors".
  auto res = client_->Post("/graphql", Auth("nope"), QueryBody("{ viewer { login } }"), "application/json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 401);
  EXPECT_EQ(res->body, R"({"message":"Bad credentials","documentation_url":"https://docs.github.com/graphql"})");
}

}  // namespace
}  // namespace nw::fake_github
