#pragma once
// The envelopes that GitHub's GraphQL answers arrive in, as the listing and
// resolve operations decode them (shared with the response fuzz target).

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "github/github.h"

namespace nw::github {

// A GraphQL answer: "data" (null or absent when the request failed as a
// whole) and "errors" (present when any part of it failed).
template <class T>
struct graphqlAnswer {
  std::optional<T> Data;
  std::vector<githubErrors> Errors;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<graphqlAnswer>("graphqlAnswer")
                                          .Field("Data", &graphqlAnswer::Data, "data")
                                          .Field("Errors", &graphqlAnswer::Errors, "errors")
                                          .Build();
    return d;
  }
};

// One issue comment as GraphQL lists it. fullDatabaseId is a BigInt, which
// GitHub sends as a JSON string; it is kept raw and converted afterwards.
struct issueCommentNode {
  RawJSON FullDatabaseId;
  std::string ID;
  std::string Body;
  bool ViewerDidAuthor = false;
  bool IsMinimized = false;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<issueCommentNode>("issueCommentNode")
            .Field("FullDatabaseId", &issueCommentNode::FullDatabaseId, "fullDatabaseId")
            .Field("ID", &issueCommentNode::ID, "id")
            .Field("Body", &issueCommentNode::Body, "body")
            .Field("ViewerDidAuthor", &issueCommentNode::ViewerDidAuthor, "viewerDidAuthor")
            .Field("IsMinimized", &issueCommentNode::IsMinimized, "isMinimized")
            .Build();
    return d;
  }
};

// The list and its entries may be null in GitHub's schema.
struct issueCommentConnection {
  std::optional<std::vector<std::optional<issueCommentNode>>> Nodes;
  GithubPageInfo PageInfo;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<issueCommentConnection>("issueCommentConnection")
                                          .Field("Nodes", &issueCommentConnection::Nodes, "nodes")
                                          .Field("PageInfo", &issueCommentConnection::PageInfo, "pageInfo")
                                          .Build();
    return d;
  }
};

struct issueCommentPullRequest {
  std::optional<issueCommentConnection> Comments;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<issueCommentPullRequest>("issueCommentPullRequest")
                                          .Field("Comments", &issueCommentPullRequest::Comments, "comments")
                                          .Build();
    return d;
  }
};

struct issueCommentRepository {
  std::optional<issueCommentPullRequest> PullRequest;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<issueCommentRepository>("issueCommentRepository")
                                          .Field("PullRequest", &issueCommentRepository::PullRequest, "pullRequest")
                                          .Build();
    return d;
  }
};

struct issueCommentResponse {
  std::optional<issueCommentRepository> Repository;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<issueCommentResponse>("issueCommentResponse")
                                          .Field("Repository", &issueCommentResponse::Repository, "repository")
                                          .Build();
    return d;
  }
};

struct resolveResponse {
  std::optional<GithubMutationResponse> ResolveReviewThread;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<resolveResponse>("resolveResponse")
            .Field("ResolveReviewThread", &resolveResponse::ResolveReviewThread, "resolveReviewThread")
            .Build();
    return d;
  }
};

// One GraphQL error with the path of the field it concerns (names and list
// indexes, kept as their JSON text).
struct graphqlFieldError {
  std::string Message;
  std::vector<RawJSON> Path;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<graphqlFieldError>("graphqlFieldError")
                                          .Field("Message", &graphqlFieldError::Message, "message")
                                          .Field("Path", &graphqlFieldError::Path, "path")
                                          .Build();
    return d;
  }
};

// The answer to a request of several aliased mutation fields: each field's
// value by alias (null for a field that failed) and the errors.
struct batchedMutationAnswer {
  std::optional<std::map<std::string, RawJSON>> Data;
  std::vector<graphqlFieldError> Errors;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<batchedMutationAnswer>("batchedMutationAnswer")
                                          .Field("Data", &batchedMutationAnswer::Data, "data")
                                          .Field("Errors", &batchedMutationAnswer::Errors, "errors")
                                          .Build();
    return d;
  }
};

struct minimizeResponse {
  std::optional<GithubMutationResponse> MinimizeComment;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<minimizeResponse>("minimizeResponse")
            .Field("MinimizeComment", &minimizeResponse::MinimizeComment, "minimizeComment")
            .Build();
    return d;
  }
};

}  // namespace nw::github
