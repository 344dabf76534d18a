// The GraphQL documents the operations send, checked against the part of
// GitHub's schema they touch.

#include "github/graphql_documents.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "github/graphql_schema_check.h"
#include "github/loopback_server.h"

namespace nw::github {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

struct Document {
  const char* name;
  std::string_view text;
};

const Document kDocuments[] = {
    {"review threads", internal::kReviewThreadsQuery},
    {"issue comments", internal::kIssueCommentsQuery},
    {"resolve thread", internal::kResolveThreadMutation},
};

TEST(GraphQLDocumentsTest, DocumentsFitGitHubsSchema) {
  const std::string schema = testing::ReadTestdata("schema_subset.graphql");
  ASSERT_FALSE(schema.empty());
  for (const Document& d : kDocuments) {
    SCOPED_TRACE(d.name);
    EXPECT_THAT(testing::CheckGraphQLDocument(schema, d.text), IsEmpty());
  }
}

// The check itself must catch the mistakes a document edit can make.
TEST(GraphQLDocumentsTest, CheckCatchesBrokenDocuments) {
  const std::string schema = testing::ReadTestdata("schema_subset.graphql");
  ASSERT_FALSE(schema.empty());
  struct Case {
    std::string_view document;
    const char* from;
    const char* to;
    const char* problem;
  };
  const Case cases[] = {
      {internal::kReviewThreadsQuery, "viewerDidAuthor", "viewerDidAuthr",
       "no field viewerDidAuthr on type PullRequestReviewComment"},
      {internal::kIssueCommentsQuery, "fullDatabaseId", "databaseID", "no field databaseID on type IssueComment"},
      {internal::kReviewThreadsQuery, "$number: Int!", "$number: String!",
       "variable $number of type String! cannot stand for Int!"},
      {internal::kIssueCommentsQuery, "$owner: String!", "$owner: String",
       "variable $owner of type String cannot stand for String!"},
      {internal::kReviewThreadsQuery, "reviewThreads(first: 100,", "reviewThreads(first: \"100\",",
       "does not fit type Int"},
      {internal::kReviewThreadsQuery, "after: $after", "afterr: $after", "unknown argument afterr"},
      {internal::kIssueCommentsQuery, "after: $after", "last: 5", "$after: declared but never used"},
      {internal::kReviewThreadsQuery, "pullRequest(number: $number)", "pullRequest",
       "required argument number is missing"},
      {internal::kIssueCommentsQuery, "pageInfo {\n\t\t\t\t\thasNextPage\n\t\t\t\t\tendCursor\n\t\t\t\t}", "pageInfo",
       "field of type PageInfo selects no fields"},
      {internal::kReviewThreadsQuery, "\t\t\t\t\tpath\n", "\t\t\t\t\tpath { name }\n",
       "leaf field of type String selects fields"},
      {internal::kResolveThreadMutation, "$input: ResolveReviewThreadInput!", "$input: ResolveReviewThreadPayload!",
       "is not an input type"},
      {internal::kResolveThreadMutation, "(input: $input)", "(input: {clientMutationId: $input})",
       "required member threadId of ResolveReviewThreadInput is missing"},
      {internal::kResolveThreadMutation, "mutation(", "query(", "no field resolveReviewThread on type Query"},
      {internal::kResolveThreadMutation, "(input: $input)", "(input: $inputs)", "variable $inputs is not declared"},
      {internal::kResolveThreadMutation, "clientMutationId\n  }", "clientMutationId\n",
       "document: line 7: expected '}'"},
  };
  for (const Case& tc : cases) {
    SCOPED_TRACE(tc.to);
    std::string broken(tc.document);
    const size_t at = broken.find(tc.from);
    ASSERT_NE(at, std::string::npos) << "the document no longer holds " << tc.from;
    broken.replace(at, std::string_view(tc.from).size(), tc.to);
    EXPECT_THAT(testing::CheckGraphQLDocument(schema, broken), Contains(HasSubstr(tc.problem)));
  }
}

}  // namespace
}  // namespace nw::github
