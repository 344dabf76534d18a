#pragma once
// What one run will do, as a value: the writes in the order they are made,
// with the log lines that go between them. The planner computes it from what
// the run has read and from the findings, without a request; the writer side
// (executePlan) carries it out, or a dry run prints it. A write's outcome is
// logged where it is made; everything else the run would say stands in the
// plan as a Note at the point where it is said.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "log/logger.h"
#include "notewright/state.h"

namespace nw::notewright {

// One log line of the run, said when the plan reaches it.
struct Note {
  Note() = default;
  Note(log::LogLevel l, std::string t) : level(l), text(std::move(t)) {}
  // A note that says the finding `uid` is not posted, without a request:
  // outside the diff, or for the reason the text gives.
  Note(log::LogLevel l, std::string t, std::string uid, bool outside)
      : level(l), text(std::move(t)), notPosted(std::move(uid)), outsideDiff(outside) {}

  log::LogLevel level = log::InfoLevel;
  std::string text;
  std::string notPosted;  // empty: the note is about no finding's posting
  bool outsideDiff = false;
  bool operator==(const Note&) const = default;
};

// Where a review comment goes: on head-side line `line`, or over head-side
// lines startLine..line.
struct Placement {
  int64_t line = 0;
  int64_t startLine = 0;  // 0: on one line
  // Whether it covers fewer lines than the finding spans: the comment then
  // offers no suggestion (WithoutSuggestions), which would replace the wrong
  // lines.
  bool partial = false;
  bool operator==(const Placement&) const = default;
};

// The places to try for a finding, best first. A finding on one line, and
// every finding unless `multiLine`, has only its LineNumber. One that spans
// LineNumber..EndLineNumber: over all its lines, then its first line alone
// (where its comment always went, so that earlier threads stay where they
// are), then its last line alone; both of these partial.
[[nodiscard]] std::vector<Placement> placementsOf(const NotewrightIssue& issue, bool multiLine);

// A review-comment finding on lines of the diff, waiting for its review.
// `issue` must outlive the posting.
struct Batched {
  const NotewrightIssue* issue;
  std::string body;
  Placement place;                // where its review puts it
  std::vector<Placement> places;  // where to try when it is posted alone
};

// Resolve review thread `threadID`, the program's own for finding `uid`.
struct ResolveThread {
  std::string uid;
  std::string threadID;
};

// Resolve several review threads in one request (batched runs; at most
// github::kMaxThreadsPerResolve, and at least two: one alone is a
// ResolveThread).
struct ResolveThreads {
  std::vector<ResolveThread> threads;
};

// Replace the body of table comment `id` (of finding `uid`).
struct UpdateComment {
  std::string uid;
  int64_t id = 0;
  std::string body;
};

// Hide table comment `id` (node ID `nodeID`) as a duplicate: another
// comment of the program's own carries the same UID and keeps the finding.
struct MinimizeComment {
  std::string uid;
  int64_t id = 0;
  std::string nodeID;
};

// Create the table comment of finding `uid`.
struct CreateTable {
  std::string uid;
  std::string body;
};

// Post one review comment, trying `places` in order. `outsideHeadDiff`: the
// head's diff does not hold it, which says something only once its commit
// is the head; it then gets the warning GitHub's refusal would give instead
// of a request. `issue` must outlive the posting.
struct PostReviewComment {
  const NotewrightIssue* issue;
  std::string body;
  std::vector<Placement> places;
  bool outsideHeadDiff = false;
};

// Post the batched findings as reviews (and each alone where a review fails).
struct PostReviews {
  std::vector<Batched> batched;
};

using Step = std::variant<Note, ResolveThread, ResolveThreads, UpdateComment, MinimizeComment, CreateTable,
                          PostReviewComment, PostReviews>;

struct Plan {
  std::vector<Step> steps;

  // Appends a Note.
  void Say(log::LogLevel level, std::string text) { steps.emplace_back(Note{level, std::move(text)}); }
};

}  // namespace nw::notewright
