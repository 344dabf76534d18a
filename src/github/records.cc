// Descriptors of the records GitHub's answers are read into.

#include "github/github.h"

namespace nw::github {

// Maps the JSON keys of GitHub's answers to struct members, one table per record, so that decoding
// can fill a record from an answer's body. Each table is a function-local static: the first call
// builds it, once even when threads race, and later calls return a reference to the same object.
// Field's last argument is the JSON key and has to be spelled as GitHub sends it: snake_case for
// the REST records, camelCase for the review thread ones. Records nest through members whose types
// have tables of their own, so a pull request's "head" is read with the table below.
const RecordDescriptor& GithubHead::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubHead>("GithubHead")
                                        .Field("Label", &GithubHead::Label, "label")
                                        .Field("Ref", &GithubHead::Ref, "ref")
                                        .Field("SHA", &GithubHead::SHA, "sha")
                                        .Build();
  return d;
}

// Keys missing from the answer are no error: {"id": 1, "number": 1} decodes. A value of the wrong
// type is one, such as "id" sent as a string. "base" has no entry here, so its "sha" cannot be
// mistaken for the head's.
const RecordDescriptor& GithubPullRequest::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubPullRequest>("GithubPullRequest")
                                        .Field("ID", &GithubPullRequest::ID, "id")
                                        .Field("Number", &GithubPullRequest::Number, "number")
                                        .Field("State", &GithubPullRequest::State, "state")
                                        .Field("Title", &GithubPullRequest::Title, "title")
                                        .Field("Head", &GithubPullRequest::Head, "head")
                                        .Field("ChangedFiles", &GithubPullRequest::ChangedFiles, "changed_files")
                                        .Build();
  return d;
}

// The create call reads GitHub's answer into this and then drops it. The key's type still matters,
// as a success body that does not decode turns the call into a failure.
const RecordDescriptor& GithubPRReviewComment::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<GithubPRReviewComment>("GithubPRReviewComment")
          .Field("PullRequestReviewId", &GithubPRReviewComment::PullRequestReviewId, "pull_request_review_id")
          .Build();
  return d;
}

// Mixes two key styles: "node_id" in snake_case beside "viewerDidAuthor" and "isMinimized" in
// camelCase. Making them uniform would stop some members from being filled.
const RecordDescriptor& GithubIssueComment::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<GithubIssueComment>("GithubIssueComment")
          .Field("ID", &GithubIssueComment::ID, "id")
          .Field("Body", &GithubIssueComment::Body, "body")
          .Field("ViewerDidAuthor", &GithubIssueComment::ViewerDidAuthor, "viewerDidAuthor")
          .Field("NodeID", &GithubIssueComment::NodeID, "node_id")
          .Field("IsMinimized", &GithubIssueComment::IsMinimized, "isMinimized")
          .Build();
  return d;
}

// One object of a failure's "errors" list. GitHub may name the culprit in either key, so
// outsideDiff and RefusalTexts look at both; a key left out leaves its member empty.
const RecordDescriptor& githubErrors::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<githubErrors>("githubErrors")
                                        .Field("Message", &githubErrors::Message, "message")
                                        .Field("Field", &githubErrors::Field, "field")
                                        .Build();
  return d;
}

// The REST calls pass this as the receiver for failures, and ComposeError puts Message in front of
// the client's error. A body whose "errors" has the wrong type still yields its message.
const RecordDescriptor& githubErrorResp::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<githubErrorResp>("githubErrorResp")
                                        .Field("Message", &githubErrorResp::Message, "message")
                                        .Field("Errors", &githubErrorResp::Errors, "errors")
                                        .Build();
  return d;
}

const RecordDescriptor& GithubReviewCommentNode::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<GithubReviewCommentNode>("GithubReviewCommentNode")
          .Field("Body", &GithubReviewCommentNode::Body, "body")
          .Field("ViewerDidAuthor", &GithubReviewCommentNode::ViewerDidAuthor, "viewerDidAuthor")
          .Build();
  return d;
}

// A list wrapped in an object, so the comments sit under "nodes" and not directly in an array. No
// page info is read at this level.
const RecordDescriptor& GithubReviewComments::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubReviewComments>("GithubReviewComments")
                                        .Field("Nodes", &GithubReviewComments::Nodes, "nodes")
                                        .Build();
  return d;
}

// "comments" is itself an object: the texts of a thread are reached through comments.nodes.
const RecordDescriptor& GithubReviewCommentThread::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubReviewCommentThread>("GithubReviewCommentThread")
                                        .Field("ID", &GithubReviewCommentThread::ID, "id")
                                        .Field("Path", &GithubReviewCommentThread::Path, "path")
                                        .Field("Comments", &GithubReviewCommentThread::Comments, "comments")
                                        .Field("StartLine", &GithubReviewCommentThread::StartLine, "startLine")
                                        .Field("IsResolved", &GithubReviewCommentThread::IsResolved, "isResolved")
                                        .Field("IsOutdated", &GithubReviewCommentThread::IsOutdated, "isOutdated")
                                        .Build();
  return d;
}

const RecordDescriptor& GithubPageInfo::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubPageInfo>("GithubPageInfo")
                                        .Field("HasNextPage", &GithubPageInfo::HasNextPage, "hasNextPage")
                                        .Field("EndCursor", &GithubPageInfo::EndCursor, "endCursor")
                                        .Build();
  return d;
}

// "pageInfo" sits beside the threads' "nodes", so its cursor pages through threads, not through
// the comments inside one.
const RecordDescriptor& GithubReviewThreads::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubReviewThreads>("GithubReviewThreads")
                                        .Field("Nodes", &GithubReviewThreads::Nodes, "nodes")
                                        .Field("PageInfo", &GithubReviewThreads::PageInfo, "pageInfo")
                                        .Build();
  return d;
}

const RecordDescriptor& GithubReviewThreadPullRequest::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<GithubReviewThreadPullRequest>("GithubReviewThreadPullRequest")
          .Field("ReviewThreads", &GithubReviewThreadPullRequest::ReviewThreads, "reviewThreads")
          .Build();
  return d;
}

// A middle level that exists just to mirror the nesting of the answer.
const RecordDescriptor& GithubReviewThreadRepository::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubReviewThreadRepository>("GithubReviewThreadRepository")
                                        .Field("PullRequest", &GithubReviewThreadRepository::PullRequest, "pullRequest")
                                        .Build();
  return d;
}

// The outermost level of the thread records. The path down to a comment's text is repository,
// pullRequest, reviewThreads, nodes, comments, nodes, body; a level renamed here cuts off
// everything below it.
const RecordDescriptor& GithubReviewThreadResponse::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubReviewThreadResponse>("GithubReviewThreadResponse")
                                        .Field("Repository", &GithubReviewThreadResponse::Repository, "repository")
                                        .Build();
  return d;
}

const RecordDescriptor& GithubMutationResponse::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<GithubMutationResponse>("GithubMutationResponse")
          .Field("ClientMutationId", &GithubMutationResponse::ClientMutationId, "clientMutationId")
          .Build();
  return d;
}

}  // namespace nw::github
