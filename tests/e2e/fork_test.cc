// Every pull request, forks included: notewright-import with GitHub's own
// example webhook payloads (src/importer/testdata/events/) against the fake
// GitHub. A fork's pull_request run with a read-only token shows its
// findings beside the pull request; a workflow_run finds the fork's pull
// request by its head and posts; the gate's exit codes; events that belong
// to no pull request post nothing.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "fake_github/faults.h"
#include "fault_rules.h"
#include "harness.h"
#include "import_harness.h"

namespace nw::e2e {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// The commits the example payloads name.
constexpr std::string_view kPullHead = "ec26c3e57ca3a959ca5aad62de7213c562f8c821";  // pull_request.opened.json
constexpr std::string_view kRunHead = "3484a3fb816e0859fd6e1cea078d76385ff50625";   // workflow_run.completed*.json

std::string Payload(std::string_view name) {
  auto text = platform::ReadFile(
      (fs::path(std::getenv("NW_SOURCE_DIR")) / "src" / "importer" / "testdata" / "events" / name).string());
  EXPECT_TRUE(text) << name;
  return text ? *text : "";
}

// `text` with the first `from` at or after `after` replaced by `to`.
std::string Replaced(std::string text, std::string_view after, std::string_view from, std::string_view to) {
  size_t at = text.find(from, text.find(after));
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// One pull request of the seed: lines 10 to 12 of src/a.cc are in its diff.
std::string SeedPull(std::string_view owner, std::string_view repo, int number, std::string_view headOwner,
                     std::string_view headRef, std::string_view headSha, std::string_view state = "open") {
  return Sprintf(R"({"owner":%s,"repo":%s,"number":%d,"headOwner":%s,"headRef":%s,"headSha":%s,"state":%s,)"
                 R"("diff":{"src/a.cc":[10,11,12]}})",
                 JSONText(owner), JSONText(repo), number, JSONText(headOwner), JSONText(headRef), JSONText(headSha),
                 JSONText(state));
}

std::string SeedOf(const std::vector<std::string>& pulls) {
  std::string list;
  for (const std::string& p : pulls) list += (list.empty() ? "" : ",") + p;
  return Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[%s]})", JSONText(kBotToken), list);
}

class ForkTest : public ImportTest {
 protected:
  // The job of an event: its payload, its name and its repository.
  Step Job(const std::string& payload, std::string_view event, std::string_view repository) {
    EXPECT_TRUE(platform::WriteFileReplacing((dir_ / "event.json").string(), payload));
    Step s;
    s.env = {{"GITHUB_EVENT_NAME", std::string(event)},
             {"GITHUB_REPOSITORY", std::string(repository)},
             {"GITHUB_ACTIONS", "true"}};
    return s;
  }

  // GitHub's answer to every write with the read-only token of a fork's
  // pull_request run: REST writes and GraphQL mutations alike.
  void TokenIsReadOnly() {
    for (const fake_github::FaultRule& rule :
         ReadOnlyTokenRefusals("https://docs.github.com/rest/pulls/reviews#create-a-review-for-a-pull-request")) {
      AddFault(rule);
    }
  }

  // The requests that changed something, with GitHub's status for each.
  std::vector<std::string> WritesWithStatus() const {
    std::vector<std::string> out;
    for (const std::string& r : Received()) {
      if (r.starts_with("POST /repos") || r.starts_with("PATCH")) out.push_back(r);
    }
    return out;
  }

  // Two findings on lines of the diff, one outside it, one without a line.
  static std::string FourFindings() {
    return Sarif({{"R1", 10, "v10 is never read.", "error"},
                  {"R2", 11, "v11 shadows v1.", "warning"},
                  {"R3", 15, "Outside the diff.", "warning"},
                  {"R4", 0, "Project-wide, 100% sure: yes, really.", "note"}});
  }
};

TEST_F(ForkTest, AForksReadOnlyTokenShowsEveryFindingBesideThePullRequest) {
  StartServer(SeedOf({SeedPull("Codertocat", "Hello-World", 2, "Codertocat", "changes", kPullHead)}));
  Checkout(0);
  TokenIsReadOnly();
  Step job = Job(Payload("pull_request.opened.json"), "pull_request", "Codertocat/Hello-World");
  Outcome o = Import(FourFindings(), job);
  EXPECT_EQ(o.code, 0) << o.output;

  // GitHub refused the one write that was tried; notewright was stopped
  // before any other (each would have been refused after a second's pause).
  EXPECT_THAT(WritesWithStatus(), ElementsAre("POST /repos/Codertocat/Hello-World/issues/2/comments 403"));
  EXPECT_THAT(Pull().ReviewThreads, IsEmpty());
  EXPECT_THAT(Pull().IssueComments, IsEmpty());

  // Said once, as a warning; then every finding as an annotation, the most
  // severe first, the table row without a file.
  size_t said = o.output.find("::warning title=notewright::The token may not write to this pull request");
  ASSERT_NE(said, std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("may not write to this pull request", said + 50), std::string::npos) << o.output;
  const std::string annotations =
      "::error file=src/a.cc,line=10,endLine=10,title=scan-tool R1::v10 is never read.\n"
      "::warning file=src/a.cc,line=11,endLine=11,title=scan-tool R2::v11 shadows v1.\n"
      "::warning file=src/a.cc,line=15,endLine=15,title=scan-tool R3::Outside the diff.\n"
      "::notice title=scan-tool R4::Project-wide, 100%25 sure: yes, really.\n";
  EXPECT_THAT(o.output, HasSubstr(annotations));
  EXPECT_THAT(o.output, Not(HasSubstr("not shown as annotations")));
  // The refusal is not repeated as a failure of the finding.
  EXPECT_THAT(o.output, Not(HasSubstr("Error while creating issue comment")));

  // The job summary lists every finding; nothing counts as failed (the one
  // outside the diff notewright told before it was stopped).
  EXPECT_THAT(o.summary, AllOf(HasSubstr("| posted | 0 |\n| already present | 0 |\n| resolved | 0 |\n"
                                         "| outside the diff | 1 |\n| failed | 0 |\n"),
                               HasSubstr("| level | file | line | rule | message |\n|---|---|---:|---|---|\n"
                                         "| error | src/a.cc | 10 | scan-tool R1 | v10 is never read. |\n"
                                         "| warning | src/a.cc | 11 | scan-tool R2 | v11 shadows v1. |\n"
                                         "| warning | src/a.cc | 15 | scan-tool R3 | Outside the diff. |\n"
                                         "| note |  |  | scan-tool R4 | Project-wide, 100% sure: yes, really. |\n")));
  EXPECT_EQ(o.outputs, "findings=4\nposted=0\nalready-present=0\nresolved=0\noutside-diff=1\nfailed=0\n");
}

TEST_F(ForkTest, TheGateReadsTheDiffItselfWhenTheTokenMayOnlyRead) {
  StartServer(SeedOf({SeedPull("Codertocat", "Hello-World", 2, "Codertocat", "changes", kPullHead)}));
  Checkout(0);
  TokenIsReadOnly();
  Step job = Job(Payload("pull_request.opened.json"), "pull_request", "Codertocat/Hello-World");
  job.flags = "--fail-level warning";
  Outcome o = Import(FourFindings(), job);
  // Lines 10 and 11 are in the diff, 15 is not; the note has no line.
  EXPECT_EQ(o.code, 1) << o.output;
  EXPECT_THAT(o.output, HasSubstr("notewright-import: 2 findings at or above level warning are in the pull "
                                  "request's diff (--fail-level warning)\n"));
  EXPECT_THAT(Received(), ::testing::Contains(HasSubstr("GET /repos/Codertocat/Hello-World/pulls/2/files")));
  EXPECT_THAT(o.summary, HasSubstr("2 findings at or above level warning are in the pull request's diff"));
}

TEST_F(ForkTest, AWorkflowRunFindsTheForksPullRequestByItsHead) {
  // The example run, made one of a fork's branch: GitHub then leaves
  // pull_requests empty, as in this payload.
  const std::string payload = Replaced(Replaced(Payload("workflow_run.completed.json"), "\"head_repository\"",
                                                "\"login\": \"octo-org\"", "\"login\": \"a-contributor\""),
                                       "\"head_repository\"", "\"fork\": false", "\"fork\": true");
  StartServer(SeedOf({
      SeedPull("octo-org", "octo-repo", 4, "a-contributor", "master", "0ld0ld", "closed"),
      SeedPull("octo-org", "octo-repo", 5, "a-contributor", "master", kRunHead),
      SeedPull("octo-org", "octo-repo", 6, "someone-else", "master", "0therf0rk"),
  }));
  Checkout(0);
  Outcome o = Import(Sarif({{"R1", 10, "v10 is never read."}, {"R2", 11, "v11 shadows v1."}}),
                     Job(payload, "workflow_run", "octo-org/octo-repo"));
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(o.output, HasSubstr("the workflow_run belongs to pull request #5, whose head a-contributor:master is "
                                  "the scanned commit"));
  EXPECT_THAT(Received(), ::testing::Contains("GET /repos/octo-org/octo-repo/"
                                              "pulls?head=a-contributor%3Amaster&page=1&per_page=100&state=open 200"));
  EXPECT_THAT(Writes(), ElementsAre("POST /repos/octo-org/octo-repo/pulls/5/reviews"));
  std::vector<std::string> placed;
  for (const auto& pr : server_->State().Pulls) {
    for (const auto& t : pr.ReviewThreads) placed.push_back(Sprint("#", pr.Number, " ", t.Path, ":", t.Line));
  }
  EXPECT_THAT(placed, ElementsAre("#5 src/a.cc:10", "#5 src/a.cc:11"));
  EXPECT_EQ(o.outputs, "findings=2\nposted=2\nalready-present=0\nresolved=0\noutside-diff=0\nfailed=0\n");
}

TEST_F(ForkTest, AWorkflowRunWhosePullRequestMovedOnPostsNothing) {
  const std::string payload = Replaced(Payload("workflow_run.completed.json"), "\"head_repository\"",
                                       "\"login\": \"octo-org\"", "\"login\": \"a-contributor\"");
  StartServer(SeedOf({SeedPull("octo-org", "octo-repo", 5, "a-contributor", "master", "a-newer-commit")}));
  Checkout(0);
  Outcome o = Import(Sarif({{"R1", 10, "v10 is never read."}}), Job(payload, "workflow_run", "octo-org/octo-repo"));
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(o.output, HasSubstr("no open pull request with the head a-contributor:master is at the scanned commit "
                                  "3484a3f: #5 moved on to another commit (the run for it posts): nothing is posted, "
                                  "and notewright is not run"));
  // The lookup, and nothing else: notewright never asked for the pull request.
  EXPECT_EQ(Received().size(), 1u);
  EXPECT_THAT(o.summary, HasSubstr("so nothing was posted."));
}

TEST_F(ForkTest, AWorkflowRunListingAnotherRepositorysPullRequestLooksItsOwnUp) {
  // The example lists #2 of Codertocat/Hello-World, not of this repository;
  // this repository's #2 is another pull request and is left alone.
  StartServer(SeedOf({SeedPull("octo-org", "octo-repo", 2, "octo-org", "unrelated", "f00"),
                      SeedPull("octo-org", "octo-repo", 5, "", "master", kRunHead)}));
  Checkout(0);
  Outcome o =
      Import(Sarif({{"R1", 10, "v10 is never read."}}),
             Job(Payload("workflow_run.completed.with_pull_requests.json"), "workflow_run", "octo-org/octo-repo"));
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(Writes(), ElementsAre("POST /repos/octo-org/octo-repo/pulls/5/reviews"));
  for (const std::string& r : Received()) EXPECT_THAT(r, Not(HasSubstr("/pulls/2"))) << r;
}

TEST_F(ForkTest, TheGatesExitCodes) {
  // A token that may write, on acme/widgets#7 (the fixture's event).
  StartServer(Seed({}, {}));
  Checkout(0);
  const std::string sarif = Sarif({{"R1", 10, "in the diff", "warning"},
                                   {"R2", 15, "outside the diff", "error"},
                                   {"R3", 12, "in the diff too", "note"},
                                   {"R4", 0, "no line", "error"}});
  struct Case {
    std::string level;
    int code;
    std::string line;  // empty: none is said
  };
  // The first run posts; the later ones find the comments already there,
  // which still count.
  const Case cases[] = {
      {"none", 0, ""},
      {"error", 0, "no finding at or above level error is in the pull request's diff"},
      {"warning", 1, "1 finding at or above level warning is in the pull request's diff (--fail-level warning)"},
      {"note", 1, "2 findings at or above level note are in the pull request's diff (--fail-level note)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.level);
    Step s;
    s.flags = "--fail-level " + c.level;
    Outcome o = Import(sarif, s);
    EXPECT_EQ(o.code, c.code) << o.output;
    if (c.line.empty()) {
      EXPECT_THAT(o.output, Not(HasSubstr("at or above level")));
    } else {
      EXPECT_THAT(o.output, HasSubstr("notewright-import: " + c.line + "\n"));
      EXPECT_THAT(o.summary, HasSubstr(c.line));
    }
  }
  EXPECT_EQ(Pull().ReviewThreads.size(), 2u);
}

TEST_F(ForkTest, EventsWithoutAPullRequestPostNothing) {
  StartServer(SeedOf({SeedPull("Codertocat", "Hello-World", 2, "Codertocat", "changes", kPullHead)}));
  Checkout(0);
  Step job = Job(Payload("push.json"), "push", "Codertocat/Hello-World");
  // No gate without a pull request, and no token is needed.
  job.flags = "--fail-level note";
  job.env["GITHUB_TOKEN"] = std::nullopt;
  Outcome o = Import(Sarif({{"R1", 10, "v10 is never read.", "error"}}), job);
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(o.output, HasSubstr("notewright-import: the event \"push\" (GITHUB_EVENT_NAME) belongs to no pull "
                                  "request: nothing is posted, and notewright is not run\n"));
  EXPECT_THAT(server_->Requests(), IsEmpty());
  EXPECT_THAT(o.summary, AllOf(HasSubstr("belongs to no pull request, so nothing was posted."),
                               HasSubstr("| error | src/a.cc | 10 | scan-tool R1 | v10 is never read. |")));
  EXPECT_EQ(o.outputs, "findings=1\nposted=0\nalready-present=\nresolved=0\noutside-diff=0\nfailed=0\n");
}

}  // namespace
}  // namespace nw::e2e
