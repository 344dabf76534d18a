#pragma once
// The GraphQL documents the operations send. Every outside value travels as a
// variable, so no owner, repository or thread ID can change a document.
// Internal to this folder (and read by its tests).

#include <string_view>

namespace nw::github::internal {

// One page of a pull request's review threads with the first ten comments of
// each. Variables: owner, name, number, after (absent on the first page).
inline constexpr std::string_view kReviewThreadsQuery = R"(
query($owner: String!, $name: String!, $number: Int!, $after: String) {
	repository(owner: $owner, name: $name) {
		pullRequest(number: $number) {
			reviewThreads(first: 100, after: $after) {
				pageInfo {
					hasNextPage
					endCursor
				}
				nodes {
					id
					path
					startLine
					isOutdated
					isResolved
					comments(first: 10) {
						nodes {
							body
							viewerDidAuthor
						}
					}
				}
			}
		}
	}
}
)";

// One page of a pull request's issue comments. Variables: owner, name,
// number, after (absent on the first page).
inline constexpr std::string_view kIssueCommentsQuery = R"(
query($owner: String!, $name: String!, $number: Int!, $after: String) {
	repository(owner: $owner, name: $name) {
		pullRequest(number: $number) {
			comments(first: 100, after: $after) {
				pageInfo {
					hasNextPage
					endCursor
				}
				nodes {
					fullDatabaseId
					id
					body
					viewerDidAuthor
					isMinimized
				}
			}
		}
	}
}
)";

// Resolves one review thread. Variable: input, holding threadId and
// clientMutationId (the thread's ID again).
inline constexpr std::string_view kResolveThreadMutation = R"(
mutation($input: ResolveReviewThreadInput!) {
  resolveReviewThread(input: $input) {
    clientMutationId
  }
}
)";

// Hides one comment. Variable: input, holding subjectId and classifier
// (DUPLICATE).
inline constexpr std::string_view kMinimizeCommentMutation = R"(
mutation($input: MinimizeCommentInput!) {
  minimizeComment(input: $input) {
    clientMutationId
  }
}
)";

}  // namespace nw::github::internal
