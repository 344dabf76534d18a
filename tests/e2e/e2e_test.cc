// The built notewright program against the fake GitHub on loopback: each test
// seeds the fake, writes its own state file, runs the program and checks its
// exit code, its log lines, what the pull request holds afterwards and the
// state file written back. Every comment created, updated or resolved costs
// the program's real one-second pause, so the tests keep their writes few.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "fake_github/server.h"

namespace nw::e2e {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;
using fake_github::FakeGithub;
using fake_github::Layout;

constexpr std::string_view kMarker = "<!-- Comment managed by Git Notewright, do not modify! -->\n";

// The header this program writes; spelled out here so that a change of the
// program's own texts shows up as a failure.
std::string Header(std::string_view from, std::string_view uid) {
  return Sprintf("#### Automated PR Comment From %s\n<!-- %s -->\n%s", from, uid, kMarker);
}

std::string JSONText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string StringIssue(std::string_view uid, std::string_view file, int line,
                        std::string_view comment = "Avoid magic numbers.") {
  return Sprintf(R"({"uid":%s,"from":"lint","commentType":"string","file":%s,"lineNumber":%d,"comment":%s})",
                 JSONText(uid), JSONText(file), line, JSONText(comment));
}

// A table finding with heads Rule and File and one row per given pair.
std::string TableIssue(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows) {
  std::string records;
  for (const auto& [a, b] : rows) {
    if (!records.empty()) records += ",";
    records += Sprintf(R"({"columns":[%s,%s]})", JSONText(a), JSONText(b));
  }
  return Sprintf(R"({"uid":%s,"from":"scanner","commentType":"table","commentTable":{"description":"Findings",)"
                 R"("heads":["Rule","File"],"records":[%s]}})",
                 JSONText(uid), records);
}

// The table comment this program writes for TableIssue, with each row's mark.
std::string TableBody(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows,
                      std::vector<bool> resolved) {
  std::string body = Header("scanner", uid) +
                     "Findings\n| Rule | File | Resolved / Filtered Out |\n"
                     "|------|------|-------------------------|\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    body += Sprintf("| %s | %s | %s |\n", rows[i].first, rows[i].second,
                    resolved[i] ? ":white_check_mark:" : ":grey_exclamation:");
  }
  return body;
}

struct Thread {
  std::string id;
  std::string author;
  std::string body;
  int line = 10;
  bool outdated = false;
};

struct Comment {
  int64_t id;
  std::string author;
  std::string body;
};

// Two accounts: nw-bot owns the program's token, alice is a person. Pull
// request acme/widgets#7 has lines 10 to 12 of src/a.cc in its diff.
std::string Seed(const std::vector<Thread>& threads, const std::vector<Comment>& comments) {
  std::string t;
  for (const Thread& th : threads) {
    if (!t.empty()) t += ",";
    t += Sprintf(R"({"id":%s,"path":"src/a.cc","line":%d,"outdated":%v,"comments":[{"author":%s,"body":%s}]})",
                 JSONText(th.id), th.line, th.outdated, JSONText(th.author), JSONText(th.body));
  }
  std::string c;
  for (const Comment& cm : comments) {
    if (!c.empty()) c += ",";
    c += Sprintf(R"({"id":%d,"author":%s,"body":%s})", cm.id, JSONText(cm.author), JSONText(cm.body));
  }
  return Sprintf(R"({"tokens":{"bot-token":"nw-bot","alice-token":"alice"},"pulls":[{"owner":"acme",)"
                 R"("repo":"widgets","number":7,"headSha":"abc123","diff":{"src/a.cc":[10,11,12]},)"
                 R"("reviewThreads":[%s],"issueComments":[%s]}]})",
                 t, c);
}

struct Inputs {
  std::string token = "bot-token";
  std::string url;  // empty: the fake's base URL
  bool pull = true;
  std::vector<std::string> issues;
};

struct RunResult {
  int code = -1;
  std::vector<std::string> lines;  // "LEVEL: message" of every console log line
  std::string state;               // the state file after the run
};

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

class EndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* build = std::getenv("NW_BUILD_DIR");
    ASSERT_NE(build, nullptr) << "NW_BUILD_DIR is not set";
    binary_ = std::filesystem::path(build) / "src" / "notewright" / "notewright";
    ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_;
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    dir_ = std::filesystem::temp_directory_path() / Sprintf("nw_e2e_%s", info->name());
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    server_.reset();
    if (!HasFailure()) std::filesystem::remove_all(dir_);
  }

  void StartServer(const std::string& seed, Layout layout = Layout::kGitHubCom) {
    auto started = FakeGithub::Start(layout);
    ASSERT_TRUE(started) << started.error().Text();
    server_ = std::move(*started);
    Status seeded = server_->Seed(seed);
    ASSERT_TRUE(seeded) << seeded.error().Text();
  }

  std::string StateFile(const Inputs& in) const {
    std::string issues;
    for (const std::string& i : in.issues) issues += (issues.empty() ? "" : ",") + i;
    const std::string url = in.url.empty() && server_ ? server_->ApiBaseURL() : in.url;
    // "extra" is not the program's: the file written back drops it.
    return Sprintf(R"({"data":{"github":{"repository":{"name":"widgets","pull":{"number":7},"owner":{"name":"acme"},)"
                   R"("branch":{"name":"feature"}},"user":{"token":%s},"api":{"url":%s}},)"
                   R"("notewright":{"issues":[%s]},"environment":{"scan":{"pull":%v}},"network":{"airGap":false}},)"
                   R"("extra":1})",
                   JSONText(in.token), JSONText(url), issues, in.pull);
  }

  RunResult Run(const Inputs& in) {
    RunResult r;
    const std::filesystem::path state = dir_ / "state.json";
    const std::filesystem::path out = dir_ / "out.txt";
    const std::filesystem::path rc = dir_ / "rc.txt";
    EXPECT_TRUE(platform::WriteFileReplacing(state.string(), StateFile(in)));
    const std::string cmd = Sprint(ShellQuote(binary_.string()), " -new-log -debug ", ShellQuote(state.string()),
                                   " > ", ShellQuote(out.string()), " 2>&1; echo $? > ", ShellQuote(rc.string()));
    (void)std::system(cmd.c_str());
    auto code = platform::ReadFile(rc.string());
    if (code) r.code = std::atoi(code->c_str());
    auto output = platform::ReadFile(out.string());
    if (output) {
      // "<time> [GitHub Notewright] LEVEL: message"
      size_t start = 0;
      while (start < output->size()) {
        size_t end = output->find('\n', start);
        if (end == std::string::npos) end = output->size();
        std::string line = output->substr(start, end - start);
        if (size_t p = line.find("] "); p != std::string::npos) line.erase(0, p + 2);
        r.lines.push_back(line);
        start = end + 1;
      }
    }
    auto written = platform::ReadFile(state.string());
    if (written) r.state = *written;
    return r;
  }

  // The requests that changed something on GitHub.
  std::vector<std::string> Writes() const {
    std::vector<std::string> out;
    for (const auto& req : server_->Requests()) {
      if (req.Method == "PATCH" || (req.Method == "POST" && !req.Path.ends_with("graphql")) ||
          req.Body.find("resolveReviewThread") != std::string::npos) {
        out.push_back(req.Method + " " + req.Path);
      }
    }
    return out;
  }

  fake_github::PullRequest Pull() { return server_->State().Pulls.at(0); }

  std::filesystem::path binary_;
  std::filesystem::path dir_;
  std::unique_ptr<FakeGithub> server_;
};

// The state file comes back rewritten by the program: indented, only its
// own keys.
void ExpectWrittenBack(const RunResult& r) {
  EXPECT_THAT(r.state, StartsWith("{\n  \"data\": {\n    \"github\": {")) << r.state;
  EXPECT_THAT(r.state, ::testing::Not(HasSubstr("extra")));
}

TEST_F(EndToEndTest, RunOutsideAPullRequestOnlySaysSo) {
  Inputs in;
  in.pull = false;
  in.token = "";
  in.url = "http://127.0.0.1:1";
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: The pipeline is not triggerd by MR/PR, skipping provide review comments"));
  ExpectWrittenBack(r);
}

TEST_F(EndToEndTest, MissingInputsEndTheRunWithoutARequest) {
  StartServer(Seed({}, {}));
  Inputs in;
  in.token = "";
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.lines, ElementsAre("ERROR: required resource 'github.user.token' is empty"));
  EXPECT_THAT(server_->Requests(), IsEmpty());
  ExpectWrittenBack(r);
}

TEST_F(EndToEndTest, FirstRunPostsFindingsAndAnIdenticalRunWritesNothing) {
  StartServer(Seed({}, {}));
  Inputs in;
  in.issues = {StringIssue("s1", "src/a.cc", 11), TableIssue("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}})};

  RunResult first = Run(in);
  EXPECT_EQ(first.code, 0) << ::testing::PrintToString(first.lines);
  EXPECT_THAT(first.lines, ElementsAre("INFO: Created review comment for Issue Id s1 on src/a.cc:L11",
                                       "INFO: Created issue comment table for Issues Id t1"));
  ExpectWrittenBack(first);
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 1u);
  EXPECT_EQ(pr.ReviewThreads[0].Path, "src/a.cc");
  EXPECT_EQ(pr.ReviewThreads[0].Line, 11);
  EXPECT_EQ(pr.ReviewThreads[0].CommitID, "abc123");
  ASSERT_EQ(pr.ReviewThreads[0].Comments.size(), 1u);
  EXPECT_EQ(pr.ReviewThreads[0].Comments[0].Author, "nw-bot");
  EXPECT_EQ(pr.ReviewThreads[0].Comments[0].Body, Header("lint", "s1") + "Avoid magic numbers.");
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  EXPECT_EQ(pr.IssueComments[0].Body, TableBody("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}}, {false, false}));

  server_->ClearRequests();
  RunResult second = Run(in);
  EXPECT_EQ(second.code, 0);
  EXPECT_THAT(second.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_FALSE(server_->Requests().empty());
}

TEST_F(EndToEndTest, GoneFindingsAreResolvedAndNewOnesPosted) {
  StartServer(Seed({{"T-kept", "nw-bot", Header("lint", "kept") + "Avoid magic numbers.", 10},
                    {"T-gone", "nw-bot", Header("lint", "gone") + "Old finding.", 11}},
                   {{501, "nw-bot", TableBody("t1", {{"R1", "a.cc"}, {"R3", "c.cc"}}, {false, false})}}));
  Inputs in;
  in.issues = {StringIssue("kept", "src/a.cc", 10), TableIssue("t1", {{"R1", "a.cc"}, {"R2", "b.cc"}}),
               StringIssue("fresh", "src/a.cc", 12)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment gone", "INFO: updated issue comment t1",
                                   "INFO: Created review comment for Issue Id fresh on src/a.cc:L12"));

  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 3u);
  EXPECT_FALSE(pr.ReviewThreads[0].Resolved);
  EXPECT_TRUE(pr.ReviewThreads[1].Resolved);
  EXPECT_EQ(pr.ReviewThreads[1].ResolvedBy, "nw-bot");
  EXPECT_EQ(pr.ReviewThreads[2].Comments.at(0).Body, Header("lint", "fresh") + "Avoid magic numbers.");
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  EXPECT_EQ(pr.IssueComments[0].Body,
            TableBody("t1", {{"R1", "a.cc"}, {"R3", "c.cc"}, {"R2", "b.cc"}}, {false, true, false}));
}

TEST_F(EndToEndTest, OutdatedThreadIsResolvedAndItsFindingPostedAgain) {
  StartServer(Seed({{"T-moved", "nw-bot", Header("lint", "moved") + "Avoid magic numbers.", 10, true}}, {}));
  Inputs in;
  in.issues = {StringIssue("moved", "src/a.cc", 12)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: resolved review comment moved",
                                   "INFO: Created review comment for Issue Id moved on src/a.cc:L12"));
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 2u);
  EXPECT_TRUE(pr.ReviewThreads[0].Resolved);
  EXPECT_FALSE(pr.ReviewThreads[1].Resolved);
  EXPECT_EQ(pr.ReviewThreads[1].Line, 12);
}

TEST_F(EndToEndTest, CommentsOfOtherAccountsNeitherClaimFindingsNorGetTouched) {
  const std::string copiedTable = TableBody("t9", {{"R1", "a.cc"}}, {false});
  StartServer(Seed({{"T-template", "alice", "<!-- Please describe the change -->\nLooks fine to me.", 10},
                    {"T-copy", "alice", Header("lint", "s9") + "Avoid magic numbers.", 11}},
                   {{601, "alice", copiedTable}}));
  Inputs in;
  in.issues = {StringIssue("s9", "src/a.cc", 11), TableIssue("t9", {{"R1", "a.cc"}})};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("INFO: Created review comment for Issue Id s9 on src/a.cc:L11",
                                   "INFO: Created issue comment table for Issues Id t9"));
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 3u);
  EXPECT_FALSE(pr.ReviewThreads[0].Resolved);
  EXPECT_FALSE(pr.ReviewThreads[1].Resolved);
  ASSERT_EQ(pr.IssueComments.size(), 2u);
  EXPECT_EQ(pr.IssueComments[0].Body, copiedTable);
  EXPECT_EQ(pr.IssueComments[1].Author, "nw-bot");
  EXPECT_THAT(Writes(), ElementsAre("POST /repos/acme/widgets/pulls/7/comments",
                                    "POST /repos/acme/widgets/issues/7/comments"));
}

TEST_F(EndToEndTest, TableCommentOnALaterPageIsRecognised) {
  std::vector<Comment> comments;
  for (int i = 0; i < 120; ++i) comments.push_back({1000 + i, "alice", Sprintf("comment %d", i)});
  const std::string table = TableBody("t1", {{"R1", "a.cc"}}, {false});
  comments.push_back({2000, "nw-bot", table});
  StartServer(Seed({}, comments));
  Inputs in;
  in.issues = {TableIssue("t1", {{"R1", "a.cc"}})};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, IsEmpty());
  EXPECT_THAT(Writes(), IsEmpty());
  EXPECT_EQ(Pull().IssueComments.size(), 121u);
}

TEST_F(EndToEndTest, ReviewCommentOutsideTheDiffIsAWarning) {
  StartServer(Seed({}, {}));
  Inputs in;
  in.issues = {StringIssue("far", "src/a.cc", 99)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0);
  EXPECT_THAT(r.lines, ElementsAre("WARNING: Error while creating PR review comment for Issue Id far: the issue "
                                   "was discovered outside the diff for this Pull Request"));
  EXPECT_THAT(Pull().ReviewThreads, IsEmpty());
}

TEST_F(EndToEndTest, PullRequestLookupRefusedForTheToken) {
  StartServer(Seed({}, {}));
  Inputs in;
  in.token = "unknown-token";
  in.issues = {StringIssue("s1", "src/a.cc", 10)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith("ERROR: authentication failure - please check if the value configured for "
                                     "\"github.user.token\" is valid: Bad credentials: "));

  fake_github::FaultRule forbidden;
  forbidden.Method = "GET";
  forbidden.Path = "/repos/acme/widgets/pulls/7";
  forbidden.Status = 403;
  forbidden.Body = R"({"message":"Resource not accessible by integration"})";
  ASSERT_TRUE(server_->AddFault(forbidden));
  in.token = "bot-token";
  r = Run(in);
  EXPECT_EQ(r.code, 1);
  EXPECT_THAT(r.lines, ElementsAre("ERROR: authorization failure - please check if the value configured for "
                                   "\"github.user.token\" has appropriate permissions: Resource not accessible by "
                                   "integration: Received unexpected response status code '403 Forbidden' from "
                                   "GitHub API"));
  EXPECT_THAT(Writes(), IsEmpty());
}

TEST_F(EndToEndTest, SecondaryRateLimitEndsTheRunAfterTheFirstCreate) {
  StartServer(Seed({}, {}));
  fake_github::FaultRule limit;
  limit.Method = "POST";
  limit.Path = "*/pulls/7/comments";
  limit.Preset = "secondary-rate-limit";
  limit.Nth = 2;
  ASSERT_TRUE(server_->AddFault(limit));
  Inputs in;
  in.issues = {StringIssue("a", "src/a.cc", 10), StringIssue("b", "src/a.cc", 11), StringIssue("c", "src/a.cc", 12)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 2u) << ::testing::PrintToString(r.lines);
  EXPECT_EQ(r.lines[0], "INFO: Created review comment for Issue Id a on src/a.cc:L10");
  EXPECT_THAT(r.lines[1], StartsWith("ERROR: You have exceeded a secondary rate limit"));
  EXPECT_EQ(Writes().size(), 2u);
  EXPECT_EQ(Pull().ReviewThreads.size(), 1u);
}

TEST_F(EndToEndTest, UnreachableServerIsNotATokenProblem) {
  int port = 0;
  {
    auto probe = FakeGithub::Start(Layout::kGitHubCom);
    ASSERT_TRUE(probe);
    port = (*probe)->Port();
  }  // stopped: nothing listens there any more
  Inputs in;
  in.url = Sprintf("http://127.0.0.1:%d", port);
  in.issues = {StringIssue("s1", "src/a.cc", 10)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 1);
  ASSERT_EQ(r.lines.size(), 1u);
  EXPECT_THAT(r.lines[0], StartsWith("ERROR: Get Pull Request '7' of 'acme/widgets' error: "));
  ExpectWrittenBack(r);
}

TEST_F(EndToEndTest, EnterpriseServerLayout) {
  StartServer(Seed({{"T-kept", "nw-bot", Header("lint", "kept") + "Avoid magic numbers.", 10}}, {}),
              Layout::kEnterpriseServer);
  Inputs in;
  ASSERT_THAT(server_->ApiBaseURL(), ::testing::EndsWith("/api/v3"));
  in.issues = {StringIssue("kept", "src/a.cc", 10), StringIssue("new", "src/a.cc", 11)};
  RunResult r = Run(in);
  EXPECT_EQ(r.code, 0) << ::testing::PrintToString(r.lines);
  EXPECT_THAT(r.lines, ElementsAre("INFO: Created review comment for Issue Id new on src/a.cc:L11"));
  std::vector<std::string> paths;
  for (const auto& req : server_->Requests()) paths.push_back(req.Method + " " + req.Path);
  EXPECT_THAT(paths, ElementsAre("GET /api/v3/repos/acme/widgets/pulls/7", "POST /api/graphql",
                                 "POST /api/graphql", "POST /api/v3/repos/acme/widgets/pulls/7/comments"));
}

}  // namespace
}  // namespace nw::e2e
