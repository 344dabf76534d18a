#pragma once
// The GraphQL documents the operations send. Every outside value travels as a
// variable, so no owner, repository or thread ID can change a document.
// Internal to this folder (and read by its tests).

#include <cstddef>
#include <string>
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

// The alias of the i-th field of ResolveThreadsMutation, and the name of its
// variable.
inline std::string ResolveAlias(size_t i) { return "t" + std::to_string(i); }

// Resolves `n` review threads in one request: fields t0..t<n-1>, each a
// resolveReviewThread with its own variable of the same name, holding
// threadId and clientMutationId (the thread's ID again).
inline std::string ResolveThreadsMutation(size_t n) {
  std::string declared, fields;
  for (size_t i = 0; i < n; ++i) {
    const std::string alias = ResolveAlias(i);
    declared += (i == 0 ? "$" : ", $") + alias + ": ResolveReviewThreadInput!";
    fields += "  " + alias + ": resolveReviewThread(input: $" + alias + ") {\n    clientMutationId\n  }\n";
  }
  return "\nmutation(" + declared + ") {\n" + fields + "}\n";
}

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
