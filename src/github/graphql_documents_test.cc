// The GraphQL documents the operations send, checked against GitHub's whole
// public schema with the fake GitHub's reader and validator.

#include "github/graphql_documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "base/platform.h"
#include "fake_github/graphql_reader.h"
#include "fake_github/graphql_validator.h"

namespace nw::github {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Checks the GraphQL documents the operations send without contacting GitHub. GitHubSchema parses
// a stored copy of the schema once, Problems runs one document through the fake GitHub's parser
// and validator, and the tests look at the messages that come back. The first test wants no
// message for the documents as they are sent. The second breaks one detail of a document at a time
// and wants the matching message, which shows that an empty list in the first test carries weight.
struct Document {
  const char* name;
  std::string_view text;
};

// GitHub's schema, read once; null (after failing the test) when it cannot be.
const fake_github::GqlSchemaDocument* GitHubSchema() {
  // The lambda runs on the first call only, so both tests share one parse. A failed read is kept
  // as well: later calls do not try again.
  static const std::optional<fake_github::GqlSchemaDocument> schema =
      []() -> std::optional<fake_github::GqlSchemaDocument> {
    // Without NW_SOURCE_DIR there is no path to the schema, and the tests then fail instead of
    // being skipped.
    const char* root = std::getenv("NW_SOURCE_DIR");
    if (root == nullptr) return std::nullopt;
    auto text = platform::ReadFile(std::string(root) + "/tools/fake_github/testdata/github_schema.graphql");
    if (!text) return std::nullopt;
    auto parsed = fake_github::ParseGqlSchema(*text);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
  }();
  // This runs on every call, so each test that asks for an unreadable schema fails, not only the
  // one that triggered the read. It does not stop the test, which is why callers assert on the
  // pointer before using it.
  EXPECT_TRUE(schema.has_value()) << "GitHub's schema (through NW_SOURCE_DIR) could not be read";
  return schema ? &*schema : nullptr;
}

// The problems GitHub would report for `document`: its syntax error, or every
// problem of each of its operations.
std::vector<std::string> Problems(const fake_github::GqlSchemaDocument& schema, std::string_view document) {
  auto parsed = fake_github::ParseGqlDocument(document);
  // A document that does not parse has no operations to validate, so its syntax error is the only
  // entry.
  if (!parsed) return {parsed.error().message};
  std::vector<std::string> out;
  for (const fake_github::GqlOperation& op : parsed->operations) {
    for (const fake_github::GqlProblem& p : fake_github::ValidateGqlOperation(schema, op)) out.push_back(p.message);
  }
  return out;
}

// A fixed document is checked only if it is listed here. The batched mutation is built at run time
// and has its own loop in the test.
const Document kDocuments[] = {
    {"review threads", internal::kReviewThreadsQuery},
    {"issue comments", internal::kIssueCommentsQuery},
    {"resolve thread", internal::kResolveThreadMutation},
    {"minimize comment", internal::kMinimizeCommentMutation},
};

TEST(GraphQLDocumentsTest, DocumentsFitGitHubsSchema) {
  const fake_github::GqlSchemaDocument* schema = GitHubSchema();
  ASSERT_NE(schema, nullptr);
  for (const Document& d : kDocuments) {
    SCOPED_TRACE(d.name);
    EXPECT_THAT(Problems(*schema, d.text), IsEmpty());
  }
  // The smallest batch, the first with more than one alias, and the largest that
  // GitHubResolveReviewThreads accepts.
  for (size_t n : {1, 2, 50}) {
    SCOPED_TRACE(n);
    const std::string batched = internal::ResolveThreadsMutation(n);
    EXPECT_THAT(Problems(*schema, batched), IsEmpty()) << batched;
  }
  // Pins the numbering from zero and the pairing of alias t0 with variable $t0.
  EXPECT_EQ(internal::ResolveThreadsMutation(2),
            "\nmutation($t0: ResolveReviewThreadInput!, $t1: ResolveReviewThreadInput!) {\n"
            "  t0: resolveReviewThread(input: $t0) {\n    clientMutationId\n  }\n"
            "  t1: resolveReviewThread(input: $t1) {\n    clientMutationId\n  }\n}\n");
}

// The check itself must catch the mistakes a document edit can make.
TEST(GraphQLDocumentsTest, CheckCatchesBrokenDocuments) {
  const fake_github::GqlSchemaDocument* schema = GitHubSchema();
  ASSERT_NE(schema, nullptr);
  // `from` is the text to replace, `to` its replacement, and `problem` a part of one expected
  // message.
  struct Case {
    std::string_view document;
    const char* from;
    const char* to;
    const char* problem;
  };
  const Case cases[] = {
      {internal::kReviewThreadsQuery, "viewerDidAuthor", "viewerDidAuthr",
       "Field 'viewerDidAuthr' doesn't exist on type 'PullRequestReviewComment'"},
      {internal::kIssueCommentsQuery, "fullDatabaseId", "databaseID",
       "Field 'databaseID' doesn't exist on type 'IssueComment'"},
      {internal::kReviewThreadsQuery, "$number: Int!", "$number: String!",
       "Type mismatch on variable $number and argument number (String! / Int!)"},
      {internal::kIssueCommentsQuery, "$owner: String!", "$owner: String",
       "Nullability mismatch on variable $owner and argument owner (String / String!)"},
      {internal::kReviewThreadsQuery, "reviewThreads(first: 100,", "reviewThreads(first: \"100\",",
       "Argument 'first' on Field 'reviewThreads' has an invalid value (\"100\"). Expected type 'Int'."},
      {internal::kReviewThreadsQuery, "after: $after", "afterr: $after",
       "Field 'reviewThreads' doesn't accept argument 'afterr'"},
      {internal::kIssueCommentsQuery, "after: $after", "last: 5",
       "Variable $after is declared by anonymous query but not used"},
      {internal::kReviewThreadsQuery, "pullRequest(number: $number)", "pullRequest",
       "Field 'pullRequest' is missing required arguments: number"},
      {internal::kIssueCommentsQuery, "pageInfo {\n\t\t\t\t\thasNextPage\n\t\t\t\t\tendCursor\n\t\t\t\t}", "pageInfo",
       "field 'pageInfo' returns PageInfo! but has no selections"},
      {internal::kReviewThreadsQuery, "\t\t\t\t\tpath\n", "\t\t\t\t\tpath { name }\n",
       "Selections can't be made on scalars (field 'path' returns String! but has selections [name])"},
      {internal::kResolveThreadMutation, "$input: ResolveReviewThreadInput!", "$input: ResolveReviewThreadPayload!",
       "Type mismatch on variable $input and argument input"},
      {internal::kResolveThreadMutation, "(input: $input)", "(input: {clientMutationId: $input})",
       "Argument 'input' on Field 'resolveReviewThread' has an invalid value"},
      {internal::kResolveThreadMutation, "mutation(", "query(",
       "Field 'resolveReviewThread' doesn't exist on type 'Query'"},
      {internal::kResolveThreadMutation, "(input: $input)", "(input: $inputs)",
       "Variable $inputs is used by anonymous mutation but not declared"},
      {internal::kResolveThreadMutation, "clientMutationId\n  }", "clientMutationId\n", "Unexpected end of document"},
      {internal::kIssueCommentsQuery, "isMinimized", "minimized",
       "Field 'minimized' doesn't exist on type 'IssueComment'"},
      {internal::kMinimizeCommentMutation, "$input: MinimizeCommentInput!", "$input: MinimizeCommentInput",
       "Nullability mismatch on variable $input and argument input (MinimizeCommentInput / MinimizeCommentInput!)"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.to);
    std::string broken(tc.document);
    // Only the first occurrence is changed, so `from` must be long enough to hit the intended
    // place first.
    const size_t at = broken.find(tc.from);
    // Stops here when the text is gone, because replace() throws for a position past the end.
    ASSERT_NE(at, std::string::npos) << "the document no longer holds " << tc.from;
    broken.replace(at, std::string_view(tc.from).size(), tc.to);
    // One edit can cause several problems: using $inputs instead of $input also leaves $input
    // unused. So the expected message need only be among them.
    EXPECT_THAT(Problems(*schema, broken), Contains(HasSubstr(tc.problem)));
  }
}

}  // namespace
}  // namespace nw::github
