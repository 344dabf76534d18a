// The program under hostile conditions: answers that never end (endless
// pages, endless or compressed bodies, a body dripped byte by byte), error
// messages of any size, servers that echo the token, listings that are not
// listings, transient failures of reads and rate limits that ask for a short
// wait, and state files that cannot be written as they are. Whatever happens,
// the run ends with the documented error line and exit code, no line shows
// the token, and the state file is either complete or as it was.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "base/format.h"
#include "base/platform.h"
#include "fake_github/faults.h"
#include "fault_rules.h"
#include "harness.h"

namespace nw::e2e {
namespace {

using fake_github::FaultRule;
using ::testing::Contains;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using namespace std::chrono_literals;

const std::string kLookupFailed = "ERROR: Get Pull Request '7' of 'acme/widgets' error: ";
const std::string kThreadsDesc = "GraphQL Query Review Comments";
const std::string kCommentsDesc = "List the issue comments of a pull request or issue";

// Only the listing queries carry these texts (the thread query names
// "comments" too, but never "fullDatabaseId").
constexpr std::string_view kThreadsQuery = "reviewThreads";
constexpr std::string_view kCommentsQuery = "fullDatabaseId";

FaultRule Answer(std::string_view method, std::string_view path, std::string_view bodyContains, int status,
                 std::string_view body, int64_t times = 0) {
  return WithAnswer(Matching(method, path, bodyContains, times), status, body);
}

FaultRule OnLookup(int status, std::string_view body, int64_t times = 0) {
  return Answer("GET", kLookupPath, "", status, body, times);
}

FaultRule OnThreads(int status, std::string_view body, int64_t times = 0) {
  return Answer("POST", "/graphql", kThreadsQuery, status, body, times);
}

FaultRule OnComments(int status, std::string_view body, int64_t times = 0) {
  return Answer("POST", "/graphql", kCommentsQuery, status, body, times);
}

std::string PullRequestAnswer(std::string_view connection, std::string_view value) {
  return Sprintf(R"({"data":{"repository":{"pullRequest":{%s:%s}}}})", JSONText(connection), value);
}

// The largest resident set of any program this test process has run so far.
int64_t PeakChildMemoryMiB() {
  struct rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  return usage.ru_maxrss / 1024;
}

class HostileTest : public EndToEndTest {
 protected:
  // The findings of every run: each already has its comment in Seeded(), so
  // a run without a fault reads and writes nothing, and a listing misread as
  // empty would post them again.
  static Inputs Findings() {
    Inputs in;
    in.issues = {StringIssue("s1", "src/a.cc", 10), TableIssue("t1", {{"R1", "a.cc"}})};
    return in;
  }
  static std::string Seeded() {
    return Seed({{"T-s1", "nw-bot", Header("lint", "s1") + "Avoid magic numbers.", 10}},
                {{501, "nw-bot", TableBody("t1", {{"R1", "a.cc"}}, {false})}});
  }
};

// Listings, bodies and error messages are bounded whatever the server
// sends, with the real bounds of the program: 100 pages, a 64 MiB body after
// decompression, 4 KB of an error message in a log line. A connection that
// is null, empty or without its nodes ends the run before any write; null
// entries and others' comments without an id are skipped.
TEST_F(HostileTest, AnswersAreBoundedAndListingsMustBeListings) {
  StartServer(Seeded());
  const Inputs in = Findings();
  const std::string expectedState = ExpectedStateFile(in);
  const std::string endlessThreads = R"({"data":{"repository":{"pullRequest":{"reviewThreads":{"nodes":[],)"
                                     R"("pageInfo":{"hasNextPage":true,"endCursor":"c{{n}}"}}}}}})";
  const std::string endlessComments = R"({"data":{"repository":{"pullRequest":{"comments":{"nodes":[],)"
                                      R"("pageInfo":{"hasNextPage":true,"endCursor":"c{{n}}"}}}}}})";
  const std::string pastPages = " - the listing goes on past 100 pages, the most that is read";
  const std::string noThreads = "ERROR: " + kThreadsDesc + " - no reviewThreads list in GraphQL response";
  const std::string noComments = "ERROR: " + kCommentsDesc + " - no comments list in GraphQL response";
  FaultRule endlessBody = OnLookup(200, R"({"padding":")" + std::string(1 << 16, ' '));
  endlessBody.Endless = true;
  const std::string hugeMessage(1 << 20, 'm');
  const std::string oddComments =
      Sprintf(R"({"data":{"repository":{"pullRequest":{"comments":{"pageInfo":{"hasNextPage":false},"nodes":[)"
              R"(null,{"fullDatabaseId":null,"body":"a person's","viewerDidAuthor":false},)"
              R"({"fullDatabaseId":"501","body":%s,"viewerDidAuthor":true}]}}}}})",
              JSONText(TableBody("t1", {{"R1", "a.cc"}}, {false})));

  struct Case {
    std::string name;
    FaultRule fault;
    std::string line;         // the run's only log line; none when empty
    size_t requests;          // requests the fake received
    bool peakMemory = false;  // the point is memory: the program stays far below the answer's size
  };
  const std::vector<Case> cases = {
      {"endless review-thread pages", OnThreads(200, endlessThreads), "ERROR: " + kThreadsDesc + pastPages, 101},
      {"endless issue-comment pages", OnComments(200, endlessComments), "ERROR: " + kCommentsDesc + pastPages, 102},
      {"endless compressed body", endlessBody,
       kLookupFailed + Sprintf("Get \"%s%s\": the answer's body is larger than 64 MiB, the most a response may hold",
                               server_->ApiBaseURL(), kLookupPath),
       1, true},
      {"1 MB error message", OnLookup(500, R"({"message":")" + hugeMessage + R"("})", 1),
       kLookupFailed + hugeMessage.substr(0, 4096) +
           " [... cut, 1048576 bytes in all]: Received unexpected response status code '500 Internal Server "
           "Error' from GitHub API",
       1},
      {"review threads null", OnThreads(200, PullRequestAnswer("reviewThreads", "null"), 1), noThreads, 2},
      {"review threads {}", OnThreads(200, PullRequestAnswer("reviewThreads", "{}"), 1), noThreads, 2},
      {"review-thread nodes null",
       OnThreads(200, PullRequestAnswer("reviewThreads", R"({"pageInfo":{"hasNextPage":false},"nodes":null})"), 1),
       noThreads, 2},
      {"comments null", OnComments(200, PullRequestAnswer("comments", "null"), 1), noComments, 3},
      {"comments {}", OnComments(200, PullRequestAnswer("comments", "{}"), 1), noComments, 3},
      {"comment nodes null",
       OnComments(200, PullRequestAnswer("comments", R"({"pageInfo":{"hasNextPage":false},"nodes":null})"), 1),
       noComments, 3},
      {"null comment and a person's comment without an id", OnComments(200, oddComments, 1), "", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_->ClearRequests();
    AddFault(c.fault);
    RunResult r = Run(in);
    if (c.line.empty()) {
      EXPECT_EQ(r.code, 0);
      EXPECT_THAT(r.lines, IsEmpty());
    } else {
      EXPECT_EQ(r.code, 1);
      EXPECT_THAT(r.lines, ElementsAreArray({c.line}));
    }
    EXPECT_THAT(r.clientLines, IsEmpty()) << "nothing here is worth a retry";
    EXPECT_EQ(server_->Requests().size(), c.requests);
    EXPECT_THAT(Writes(), IsEmpty());
    ExpectStateFileIntact(r, expectedState);
    if (c.peakMemory) {
      EXPECT_LT(PeakChildMemoryMiB(), 400);
    }
    server_->ClearFaults();
  }
}

// A body dripped faster than the stall limit notices but too slowly to end
// is cut at the request's deadline. The deadline (two minutes) is one of the
// client's transport settings, so the workflow runs in process with the real
// client under a one-second deadline.
TEST_F(HostileTest, DrippedAnswerEndsAtTheDeadline) {
  StartServer(Seeded());
  FaultRule drip = OnLookup(200, std::string(R"({"id":1,"number":7,"head":{"sha":"abc123"}})") + std::string(200, ' '));
  drip.DripMs = 100;  // ten bytes a second: well above the stall limit's one
  AddFault(drip);
  const std::string path = (dir_ / "state.json").string();
  ASSERT_TRUE(platform::WriteFileReplacing(path, StateFile(Findings())));
  notewright::State data;
  sdk::stateFile<notewright::State> file;
  file.Data = &data;
  ASSERT_TRUE(sdk::Load(path, file));

  std::string clientLog;
  ClientConstructorGuard guard([&clientLog](std::string_view service, std::string_view baseURL) {
    // The product's deadline lies beyond the ten seconds within which a read
    // is tried again; so does this one's window.
    return apiclient::New(
        service, baseURL,
        {apiclient::WithTransportSettings({.Deadline = 1s}), apiclient::WithReadRetries({.Window = 500ms}),
         apiclient::WithLogSink([&clientLog](std::string_view s) { clientLog += s; })});
  });
  CapturedLog captured;
  EXPECT_EQ(notewright::notewrightWorkflow(file, data), 1);
  EXPECT_THAT(captured.Lines(),
              ElementsAreArray({kLookupFailed + Sprintf("Get \"%s%s\": no complete answer within 1s, the longest "
                                                        "a request may take",
                                                        server_->ApiBaseURL(), kLookupPath)}));
  EXPECT_EQ(clientLog, "");
  EXPECT_THAT(Writes(), IsEmpty());
}

// Whoever echoes the token (a REST 401, a create's 500, a GraphQL error, a
// base URL with credentials), no log form shows it: it reads "***".
TEST_F(HostileTest, EchoedTokenNeverReachesALogLine) {
  StartServer(Seed({}, {}));
  const std::string unexpected = "Received unexpected response status code ";
  struct Source {
    std::string name;
    std::optional<FaultRule> fault;
    std::string url;  // empty: the fake's
    int code;
    std::string line;  // in console form, without time and name
  };
  FaultRule onCreate = Answer("POST", "/repos/acme/widgets/pulls/7/comments", "", 500,
                              R"({"message":"cannot store comment for {{token}}"})");
  const std::vector<Source> sources = {
      {"REST 401", OnLookup(401, R"({"message":"Bad credentials: {{token}}"})"), "", 1,
       "ERROR: authentication failure - please check if the value configured for \"github.user.token\" is valid: "
       "Bad credentials: ***: " +
           unexpected + "'401 Unauthorized' from GitHub API"},
      {"a create's 500", onCreate, "", 0,
       "ERROR: Error while creating PR review comment for Issue Id s1: cannot store comment for ***: " + unexpected +
           "'500 Internal Server Error' from GitHub API"},
      {"GraphQL errors entry",
       OnThreads(200, R"({"data":null,"errors":[{"message":"token {{token}} is not allowed here"}]})"), "", 1,
       "ERROR: token *** is not allowed here: " + kThreadsDesc + " - error in GraphQL response"},
      {"credentials in the base URL", std::nullopt, Sprintf("https://x-access-token:%s@bad host/", kBotToken), 1,
       "ERROR: failed to instantiate API client: Provided base URL https://***@bad host/ is not valid: "},
  };
  const std::vector<std::string> forms = {"", "-new-log -debug", "-new-log -json-log"};
  for (const Source& src : sources) {
    for (const std::string& flags : forms) {
      SCOPED_TRACE(src.name + " with flags '" + flags + "'");
      server_->ClearFaults();
      if (src.fault) AddFault(*src.fault);
      Inputs in;
      in.url = src.url;
      in.logFlags = flags;
      in.issues = {StringIssue("s1", "src/a.cc", 10)};
      RunResult r = Run(in);  // fails the test when the token is in the output
      EXPECT_EQ(r.code, src.code);
      EXPECT_THAT(r.output, HasSubstr("***"));
      if (flags == "-new-log -debug") {
        EXPECT_THAT(r.lines, Contains(StartsWith(src.line)));
      }
    }
  }
}

// A read that meets a transient failure (502, 503, 504) is tried again after
// a short wait, logged like every retry of the client; a create is not. A
// secondary rate limit whose Retry-After is short is waited out once.
TEST_F(HostileTest, TransientFailuresOfReadsAndShortRateLimitsAreWaitedOut) {
  const std::vector<std::string> retriedOnce = {"Request to GitHub API service failed", "Retrying request in 1s"};
  FaultRule limited = Answer("POST", "/repos/acme/widgets/pulls/7/comments", "", 0, "", 1);
  limited.Preset = "secondary-rate-limit";
  limited.Headers = {{"Retry-After", "1"}};
  FaultRule limitedLong = limited;
  limitedLong.Headers = {{"Retry-After", "120"}};
  const std::string created = "INFO: Created review comment for Issue Id s9 on src/a.cc:L11";
  struct Case {
    std::string name;
    FaultRule fault;
    int code;
    std::vector<std::string> lines;
    std::vector<std::string> clientLines;
    std::vector<std::string> received;
  };
  const std::string lookup = Sprint("GET ", kLookupPath, " ");
  const std::string create = "POST /repos/acme/widgets/pulls/7/comments ";
  const std::vector<Case> cases = {
      {"502 on the lookup",
       OnLookup(502, "", 1),
       0,
       {created},
       retriedOnce,
       {lookup + "502", lookup + "200", "POST /graphql 200", "POST /graphql 200", create + "201"}},
      {"503 on the thread listing",
       OnThreads(503, "", 1),
       0,
       {created},
       retriedOnce,
       {lookup + "200", "POST /graphql 503", "POST /graphql 200", "POST /graphql 200", create + "201"}},
      {"504 on the comment listing",
       OnComments(504, "", 1),
       0,
       {created},
       retriedOnce,
       {lookup + "200", "POST /graphql 200", "POST /graphql 504", "POST /graphql 200", create + "201"}},
      {"502 on a create",
       Answer("POST", "/repos/acme/widgets/pulls/7/comments", "", 502, "", 1),
       0,
       {"ERROR: Error while creating PR review comment for Issue Id s9: Received unexpected response status code "
        "'502 Bad Gateway' from GitHub API"},
       {},
       {lookup + "200", "POST /graphql 200", "POST /graphql 200", create + "502"}},
      {"secondary rate limit, Retry-After 1",
       limited,
       0,
       {created},
       retriedOnce,
       {lookup + "200", "POST /graphql 200", "POST /graphql 200", create + "403", create + "201"}},
      {"secondary rate limit, Retry-After 120",
       limitedLong,
       1,
       {Sprint("ERROR: ", fake_github::kSecondaryRateLimitMessage,
               ": Received unexpected response status code '403 Forbidden' from GitHub API")},
       {},
       {lookup + "200", "POST /graphql 200", "POST /graphql 200", create + "403"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartServer(Seed({}, {}));
    AddFault(c.fault);
    Inputs in;
    in.issues = {StringIssue("s9", "src/a.cc", 11)};
    RunResult r = Run(in);
    EXPECT_EQ(r.code, c.code);
    EXPECT_THAT(r.lines, ElementsAreArray(c.lines));
    EXPECT_THAT(r.clientLines, ElementsAreArray(c.clientLines));
    EXPECT_THAT(Received(), ElementsAreArray(c.received));
    ExpectWrittenBack(r);
  }
}

// GitHub's secondary rate limit met by any write, a resolve and an update
// as well as a create, ends the run's writing: nothing is written after it.
TEST_F(HostileTest, SecondaryRateLimitOnAnyWriteEndsTheWriting) {
  const std::string limitLine = Sprint("ERROR: ", fake_github::kSecondaryRateLimitMessage,
                                       ": Received unexpected response status code '403 Forbidden' from GitHub API");
  struct Case {
    std::string name;
    std::string method;
    std::string path;
    std::string bodyContains;
    std::vector<std::string> writes;  // what reached GitHub, the refused write included
  };
  const std::vector<Case> cases = {
      {"resolve", "POST", "/graphql", "resolveReviewThread", {"POST /graphql"}},
      {"update",
       "PATCH",
       "/repos/acme/widgets/issues/comments/*",
       "",
       {"POST /graphql", "PATCH /repos/acme/widgets/issues/comments/501"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A thread and a table of gone findings (to be resolved and rewritten),
    // and a new finding that would be posted after them.
    StartServer(Seed({{"T-gone", "nw-bot", Header("lint", "gone") + "Avoid magic numbers.", 10}},
                     {{501, "nw-bot", TableBody("t-gone", {{"R1", "a.cc"}}, {false})}}));
    FaultRule limit = Answer(c.method, c.path, c.bodyContains, 0, "", 1);
    limit.Preset = "secondary-rate-limit";
    AddFault(limit);
    Inputs in;
    in.issues = {StringIssue("new", "src/a.cc", 11)};
    RunResult r = Run(in);
    EXPECT_EQ(r.code, 1);
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), limitLine);
    EXPECT_THAT(Writes(), ElementsAreArray(c.writes));
    EXPECT_THAT(Pull().ReviewThreads, ::testing::SizeIs(1)) << "the new finding was posted";
  }
}

// The state file is never left half-written or replaced against its
// owner's will: a path that is no regular file is refused at once, a file
// its user may not write is left alone, another user's file keeps its owner,
// and where the file must be written in place (its directory is closed) a
// file-size limit leaves it as it was. Runs that need an ordinary user run
// as "nobody" when the suite runs as root.
TEST_F(HostileTest, StateFileIsCompleteOrAsItWas) {
  if (WindowsPrograms()) {
    GTEST_SKIP() << "POSIX only: FIFOs and /dev/zero, permission bits, another user's file and a file-size "
                    "limit; base_test's WindowsPlatformTest checks what Windows has of them";
  }
  const bool root = ::geteuid() == 0;
  const std::string asNobody = root ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "";
  auto giveToNobody = [root](const std::filesystem::path& p) {
    if (root) {
      ASSERT_EQ(::chown(p.c_str(), 65534, 65534), 0) << p;
    }
  };
  Inputs off;  // the run stops at the pull-request gate, then saves
  off.pull = false;
  // Plain log lines: the program runs without flags here.
  const std::string gateLine = "The pipeline is not triggerd by MR/PR, skipping provide review comments";
  const std::string input = StateFile(off);
  const std::string output = ExpectedStateFile(off);
  ASSERT_GT(output.size(), input.size()) << "the save must need more room than the file holds";

  // A FIFO and a device: refused before anything is opened.
  const std::filesystem::path fifo = dir_ / "fifo.json";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {fifo.string(), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    RunResult r = RunOn(path, "", "");
    EXPECT_EQ(r.code, 1);
    EXPECT_THAT(r.lines, ElementsAreArray({"open " + path + ": not a regular file"}));
  }

  struct Case {
    std::string name;
    bool closedDirectory;  // the child cannot make a file beside the state file
    mode_t mode;
    bool nobodyRuns;
    std::string prefix;  // besides the account
    int code;
    std::string line;  // the last line, with PATH for the state file's path
    bool rewritten;
  };
  const std::string limit = Sprintf("prlimit --fsize=%d", static_cast<int64_t>(input.size() + 8));
  const std::vector<Case> cases = {
      {"read-only file", false, 0444, true, "", 1, "open PATH: permission denied", false},
      {"file-size limit, directory open", false, 0644, true, limit, 1, "write PATH: file too large", false},
      {"file-size limit, directory closed", true, 0644, true, limit, 1,
       "write PATH: file too large (the file is unchanged)", false},
      {"directory closed, written in place", true, 0644, true, "", 0, gateLine, true},
      {"another user's file", false, 0640, false, "", 0, gateLine, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!c.nobodyRuns && !root) continue;  // only root can give the file to another user
    const std::filesystem::path sub = dir_ / Sprintf("case%d", static_cast<int64_t>(&c - cases.data()));
    std::filesystem::create_directories(sub);
    const std::filesystem::path path = sub / "state.json";
    ASSERT_TRUE(platform::WriteFileReplacing(path.string(), input));
    giveToNobody(path);
    ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
    if (!c.closedDirectory) giveToNobody(sub);
    ASSERT_EQ(::chmod(sub.c_str(), c.closedDirectory && !root ? 0555 : 0755), 0);

    RunResult r = RunOn(path.string(), "", Sprint(c.nobodyRuns ? asNobody : "", " ", c.prefix));
    EXPECT_EQ(r.code, c.code);
    std::string line = c.line;
    if (size_t at = line.find("PATH"); at != std::string::npos) line.replace(at, 4, path.string());
    ASSERT_FALSE(r.lines.empty());
    EXPECT_EQ(r.lines.back(), line);
    EXPECT_EQ(r.state, c.rewritten ? output : input);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.mode);
    if (root) {
      EXPECT_EQ(st.st_uid, 65534u) << "the file changed hands";
      EXPECT_EQ(st.st_gid, 65534u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(sub), std::filesystem::directory_iterator{}), 1)
        << "a temporary file was left behind";
    ::chmod(sub.c_str(), 0755);
  }
}

}  // namespace
}  // namespace nw::e2e
