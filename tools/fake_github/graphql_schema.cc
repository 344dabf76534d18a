/*
 * Holds a GraphQL schema as one text constant and turns it into a document on first use.
 * FakeSchemaText hands out the raw text, while FakeSchema runs that same text through
 * ParseGqlSchema and keeps the result for the rest of the program, so the two cannot disagree.
 * IsBuiltinScalar covers the scalar names that the text may use without declaring them. The calls
 * need no set order; the one thing they share is the parsed document, which callers get as const.
 */
#include "fake_github/graphql_schema.h"

#include <cstdlib>

namespace nw::fake_github {

namespace {

// Everything up to the closing delimiter is schema text, line breaks included, so a C++ comment
// put in here would reach the parser as schema input. Scalars other than the five in
// IsBuiltinScalar need a declaration, as the first three lines give for BigInt, GitObjectID and
// URI.
constexpr std::string_view kSchema = R"graphql(
scalar BigInt
scalar GitObjectID
scalar URI

type Query {
  repository(followRenames: Boolean = true, name: String!, owner: String!): Repository
  viewer: User!
}

type Mutation {
  minimizeComment(input: MinimizeCommentInput!): MinimizeCommentPayload
  resolveReviewThread(input: ResolveReviewThreadInput!): ResolveReviewThreadPayload
  unresolveReviewThread(input: UnresolveReviewThreadInput!): UnresolveReviewThreadPayload
}

interface Actor {
  login: String!
}

interface RepositoryOwner {
  id: ID!
  login: String!
}

type User implements Actor & RepositoryOwner {
  id: ID!
  login: String!
}

type Bot implements Actor {
  id: ID!
  login: String!
}

type Repository {
  id: ID!
  name: String!
  nameWithOwner: String!
  owner: RepositoryOwner!
  pullRequest(number: Int!): PullRequest
}

enum PullRequestState {
  CLOSED
  MERGED
  OPEN
}

type PullRequest {
  author: Actor
  baseRefName: String!
  comments(after: String, before: String, first: Int, last: Int): IssueCommentConnection!
  fullDatabaseId: BigInt
  headRefName: String!
  headRefOid: GitObjectID!
  id: ID!
  number: Int!
  reviewThreads(after: String, before: String, first: Int, last: Int): PullRequestReviewThreadConnection!
  state: PullRequestState!
  title: String!
  viewerDidAuthor: Boolean!
}

type PageInfo {
  endCursor: String
  hasNextPage: Boolean!
  hasPreviousPage: Boolean!
  startCursor: String
}

interface Minimizable {
  isMinimized: Boolean!
  minimizedReason: String
  viewerCanMinimize: Boolean!
}

enum ReportedContentClassifiers {
  ABUSE
  DUPLICATE
  OFF_TOPIC
  OUTDATED
  RESOLVED
  SPAM
}

input MinimizeCommentInput {
  classifier: ReportedContentClassifiers!
  clientMutationId: String
  subjectId: ID!
}

type MinimizeCommentPayload {
  clientMutationId: String
  minimizedComment: Minimizable
}

type IssueComment implements Minimizable {
  author: Actor
  body: String!
  databaseId: Int
  fullDatabaseId: BigInt
  id: ID!
  isMinimized: Boolean!
  minimizedReason: String
  url: URI!
  viewerCanMinimize: Boolean!
  viewerDidAuthor: Boolean!
}

type IssueCommentConnection {
  edges: [IssueCommentEdge]
  nodes: [IssueComment]
  pageInfo: PageInfo!
  totalCount: Int!
}

type IssueCommentEdge {
  cursor: String!
  node: IssueComment
}

enum DiffSide {
  LEFT
  RIGHT
}

enum PullRequestReviewThreadSubjectType {
  FILE
  LINE
}

type PullRequestReviewThread {
  comments(after: String, before: String, first: Int, last: Int, skip: Int): PullRequestReviewCommentConnection!
  diffSide: DiffSide!
  id: ID!
  isCollapsed: Boolean!
  isOutdated: Boolean!
  isResolved: Boolean!
  line: Int
  originalLine: Int
  originalStartLine: Int
  path: String!
  resolvedBy: User
  startDiffSide: DiffSide
  startLine: Int
  subjectType: PullRequestReviewThreadSubjectType!
  viewerCanReply: Boolean!
  viewerCanResolve: Boolean!
  viewerCanUnresolve: Boolean!
}

type PullRequestReviewThreadConnection {
  edges: [PullRequestReviewThreadEdge]
  nodes: [PullRequestReviewThread]
  pageInfo: PageInfo!
  totalCount: Int!
}

type PullRequestReviewThreadEdge {
  cursor: String!
  node: PullRequestReviewThread
}

type PullRequestReviewComment {
  author: Actor
  body: String!
  databaseId: Int
  fullDatabaseId: BigInt
  id: ID!
  line: Int
  originalLine: Int
  outdated: Boolean!
  path: String!
  startLine: Int
  url: URI!
  viewerDidAuthor: Boolean!
}

type PullRequestReviewCommentConnection {
  edges: [PullRequestReviewCommentEdge]
  nodes: [PullRequestReviewComment]
  pageInfo: PageInfo!
  totalCount: Int!
}

type PullRequestReviewCommentEdge {
  cursor: String!
  node: PullRequestReviewComment
}

input ResolveReviewThreadInput {
  clientMutationId: String
  threadId: ID!
}

type ResolveReviewThreadPayload {
  clientMutationId: String
  thread: PullRequestReviewThread
}

input UnresolveReviewThreadInput {
  clientMutationId: String
  threadId: ID!
}

type UnresolveReviewThreadPayload {
  clientMutationId: String
  thread: PullRequestReviewThread
}
)graphql";

}  // namespace

// The view points into a constant with static storage, so it stays valid for the whole run.
std::string_view FakeSchemaText() { return kSchema; }

const GqlSchemaDocument& FakeSchema() {
  // A function-local static is initialised once, even when several threads arrive together; later
  // calls skip the parse and return the same object, so references to it can be kept.
  static const GqlSchemaDocument schema = [] {
    auto parsed = ParseGqlSchema(kSchema);
    // The text is a constant of this file; a test reads it, so failing here
    // means the text was broken by an edit.
    if (!parsed) std::abort();
    // *parsed is an lvalue, so without std::move the document would be copied out of the result.
    return std::move(*parsed);
  }();
  return schema;
}

// Compares the bare name exactly, case included: "ID" gives true, while "Id", "ID!" and the
// declared scalar "URI" give false.
bool IsBuiltinScalar(std::string_view name) {
  return name == "Int" || name == "Float" || name == "String" || name == "Boolean" || name == "ID";
}

}  // namespace nw::fake_github
