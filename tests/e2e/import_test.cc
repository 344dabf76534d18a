// notewright-import and the built notewright against the fake GitHub, in a
// simulated GitHub Actions job: the event file and variables a workflow run
// has, a checkout with the scanned file, and SARIF as a scanner writes it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <thread>

#include "base/format.h"
#include "base/platform.h"
#include "fault_rules.h"
#include "harness.h"
#include "import_harness.h"
#include "importer/gfm_reader_testing.h"

namespace nw::e2e {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

TEST_F(ImportTest, FindingsArePostedAndCounted) {
  StartServer(Seed({}, {}));
  Checkout(0);
  Outcome o = Import(Sarif({{"R1", 10, "v10 is never read."},
                            {"R2", 11, "v11 shadows {0}."},
                            {"R3", 15, "Outside the diff."},
                            {"R4", 0, "Project-wide finding."}}));
  EXPECT_EQ(o.code, 0) << o.output;
  // This line counts what the SARIF asks for, not what GitHub took. R1, R2 and R3 each have a line
  // and make 3 review comments, although R3 never becomes a thread.
  EXPECT_THAT(o.output, HasSubstr("notewright-import: 4 results in 1 file: 3 review comments, 1 table row"));
  EXPECT_THAT(o.output, HasSubstr("WARNING: Error while creating PR review comment for Issue Id R3:src/a.cc:"));
  // One review for the two findings on the diff, none for the one outside.
  EXPECT_THAT(Writes(), ::testing::UnorderedElementsAre("POST /repos/acme/widgets/pulls/7/reviews",
                                                        "POST /repos/acme/widgets/issues/7/comments"));

  fake_github::PullRequest pr = Pull();
  // An ASSERT, because the lines below index the threads and must not run on a shorter list.
  ASSERT_EQ(pr.ReviewThreads.size(), 2u);
  EXPECT_EQ(pr.ReviewThreads[0].Path, "src/a.cc");
  EXPECT_EQ(pr.ReviewThreads[0].Line, 10);
  // The reference points into the local pr, so it must not outlive it.
  const std::string& body = pr.ReviewThreads[0].Comments.at(0).Body;
  // The HTML comment after the heading carries the finding's UID.
  // ResultsThatShareAnIdentityKeepTheirOwnThreads reads the UIDs back from this place, so a change
  // of the header's form affects both tests.
  EXPECT_THAT(body, HasSubstr("#### Automated PR Comment From scan-tool\n<!-- R1:src/a.cc:"));
  EXPECT_THAT(body, HasSubstr("**Warning**: v10 is never read.\n\nRule: `R1`"));
  // The SARIF gives no arguments for the message, so the placeholder {0} has to arrive as it was
  // written.
  EXPECT_THAT(pr.ReviewThreads[1].Comments.at(0).Body, HasSubstr("v11 shadows {0}."));
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  EXPECT_THAT(pr.IssueComments[0].Body,
              AllOf(HasSubstr("<!-- scan-tool:results-without-a-line -->"),
                    HasSubstr("| R4 | warning | Project-wide finding. | :grey_exclamation: |")));

  EXPECT_THAT(o.summary, HasSubstr("4 findings from 1 SARIF file."));
  // Posted counts the table row too: two threads and R4 make 3. With R3 outside the diff, the rows
  // add up to the 4 findings above them.
  EXPECT_THAT(o.summary, HasSubstr("| posted | 3 |\n| already present | 0 |\n| resolved | 0 |\n"
                                   "| outside the diff | 1 |\n| failed | 0 |\n"));
}

// A checkout file, a SARIF file and a message whose names and text are not
// ASCII (nor of any ANSI code page): the finding lands on its line, its
// message as written.
TEST_F(ImportTest, NonASCIINamesAndTexts) {
  const std::string file = "src/\xC3\xBCn\xC3\xAF\xE2\x9C\x93.cc";  // "src/ünï✓.cc"
  StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                      R"("headSha":"abc123","diff":{%s:[10]}}]})",
                      JSONText(kBotToken), JSONText(file)));
  std::string text;
  // Each line ends in two three-byte characters, so the content of the flagged file is not ASCII
  // either.
  for (int i = 1; i <= 12; ++i) text += Sprintf("int v%d = %d;  // \xE6\x97\xA5\xE6\x9C\xAC\n", i, i);
  ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "repo").string() + "/" + file, text));
  // The literal is split after \x9C because a hex escape takes every hex digit that follows: the b
  // and e of "bersch" would otherwise be read as part of the number.
  const std::string message =
      "\xC3\x9C"
      "bersch\xC3\xA4tzt: \xCE\xB1 \xE2\x89\xA0 \xCE\xB2";  // "Überschätzt: α ≠ β"
  const std::string sarif =
      Sprintf(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"scan-tool","rules":[]}},"results":[)"
              R"({"ruleId":"R1","level":"warning","message":{"text":%s},"locations":[{"physicalLocation":)"
              R"({"artifactLocation":{"uri":%s,"uriBaseId":"%%SRCROOT%%"},"region":{"startLine":10}}}]}]}]})",
              JSONText(message), JSONText(file));
  // The name holds a space as well as non-ASCII characters. Step::files goes into the shell
  // command as it stands, so the quoting is up to the test.
  const std::string sarifPath = (dir_ / "r\xC3\xA9sultats \xE2\x9C\x93.sarif").string();  // "résultats ✓.sarif"
  ASSERT_TRUE(platform::WriteFileReplacing(sarifPath, sarif));
  Step step;
  step.files = ShellQuote(sarifPath);
  // Import still writes "{}" to results.sarif, but step.files replaces that argument, so the
  // importer gets only the file named above.
  Outcome o = Import("{}", step);
  EXPECT_EQ(o.code, 0) << o.output;
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 1u) << o.output;
  EXPECT_EQ(pr.ReviewThreads[0].Path, file);
  EXPECT_EQ(pr.ReviewThreads[0].Line, 10);
  EXPECT_THAT(pr.ReviewThreads[0].Comments.at(0).Body, HasSubstr("**Warning**: " + message));
  EXPECT_THAT(o.summary, HasSubstr("| posted | 1 |"));
}

// A finding must be recognised by something other than its line number, or each push that moves
// code would post it again. Two findings of the same rule are used, so the rule alone cannot tell
// them apart either.
TEST_F(ImportTest, ARerunAfterUnrelatedLinesMovedWritesNothing) {
  StartServer(Seed({}, {}));
  Checkout(0);
  Outcome first =
      Import(Sarif({{"R1", 10, "v10 is never read."}, {"R1", 12, "v12 is never read."}, {"R4", 0, "Wide."}}));
  ASSERT_EQ(first.code, 0) << first.output;
  ASSERT_EQ(Pull().ReviewThreads.size(), 2u);

  // Three lines added at the top: the scanner reports the same problems
  // three lines further down.
  server_->ClearRequests();
  Checkout(3);
  Outcome second =
      Import(Sarif({{"R1", 13, "v10 is never read."}, {"R1", 15, "v12 is never read."}, {"R4", 0, "Wide."}}));
  EXPECT_EQ(second.code, 0) << second.output;
  EXPECT_THAT(Writes(), IsEmpty());
  // No writes would also be the result of a run that never got as far as GitHub. Requests of some
  // kind show that it looked and found nothing to do.
  EXPECT_FALSE(server_->Requests().empty());
  // Already present counts the two threads and the table row of R4.
  EXPECT_THAT(second.summary, HasSubstr("| posted | 0 |\n| already present | 3 |\n| resolved | 0 |\n"));
}

TEST_F(ImportTest, AReadOnlyTokenIsExplainedOnce) {
  StartServer(Seed({}, {}));
  Checkout(0);
  // What GitHub answers every write of a pull request from a fork.
  for (const fake_github::FaultRule& rule : ReadOnlyTokenRefusals(
           "https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request")) {
    // The rules have to be in place before the import starts, since its very first write is to be
    // refused.
    ASSERT_TRUE(server_->AddFault(rule));
  }
  Outcome o = Import(Sarif({{"R1", 10, "a"}, {"R2", 11, "b"}, {"R4", 0, "c"}}));
  // Being refused by GitHub does not fail the step: the findings still reach the user through the
  // output.
  EXPECT_EQ(o.code, 0) << o.output;
  size_t first = o.output.find("WARNING: The token may not write to this pull request");
  ASSERT_NE(first, std::string::npos) << o.output;
  // The phrase starts 19 characters into the warning, after "WARNING: The token ". Searching from
  // first + 20 starts one character past that, so the first occurrence is not found again and any
  // hit is a second warning.
  EXPECT_EQ(o.output.find("may not write to this pull request", first + 20), std::string::npos) << o.output;
  EXPECT_THAT(o.output, HasSubstr("pull_request_target"));
  EXPECT_THAT(o.output, Not(HasSubstr("Error while creating")));
  // notewright is stopped at the first refusal; outside GitHub Actions the
  // findings are plain lines.
  EXPECT_EQ(Writes().size(), 1u);
  // The harness unsets GITHUB_ACTIONS, which is why plain lines are expected here. R4 has no
  // location, so its line names no file. The leading newline makes sure that the first finding
  // begins a line of its own.
  EXPECT_THAT(o.output, HasSubstr("\nwarning: src/a.cc:10: scan-tool R1: a\nwarning: src/a.cc:11: scan-tool R2: b\n"
                                  "warning: scan-tool R4: c\n"));
  // The findings that were given up after the refusal count in no row, not even as failed. They
  // appear only in the output.
  EXPECT_THAT(o.summary, HasSubstr("| posted | 0 |\n| already present | 0 |\n| resolved | 0 |\n"
                                   "| outside the diff | 0 |\n| failed | 0 |\n"));
  EXPECT_THAT(o.summary, HasSubstr("workflow_run"));
}

TEST_F(ImportTest, MalformedInputStopsBeforeAnyRequest) {
  StartServer(Seed({}, {}));
  Checkout(0);
  // The only result has a rule but no message. The error has to give the file and the path of the
  // missing member, so that the user can find it in a large SARIF file.
  Outcome o = Import(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"x"}},"results":[{"ruleId":"R"}]}]})");
  EXPECT_EQ(o.code, 2);
  EXPECT_THAT(o.output, HasSubstr("results.sarif: runs[0].results[0].message: missing"));
  EXPECT_THAT(server_->Requests(), IsEmpty());

  // A document without results is valid SARIF, so the flag alone can be the cause of exit code 2.
  Outcome usage = Import(Sarif({}), "--min-level=loud");
  EXPECT_EQ(usage.code, 2);
  EXPECT_THAT(usage.output, HasSubstr("--min-level: \"loud\" is not note, warning or error"));
}

// With --out the importer writes the state for notewright and ends there, without running it. That
// is why the server must see no request at all, not merely no write.
TEST_F(ImportTest, OutWritesAPrivateStateFileAndStops) {
  StartServer(Seed({}, {}));
  Checkout(0);
  const fs::path state = dir_ / "state.json";
  Outcome o = Import(Sarif({{"R1", 10, "a"}}), "--out " + ShellQuote(state.string()) + " --min-level warning");
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(server_->Requests(), IsEmpty());
  auto text = platform::ReadFile(state.string());
  ASSERT_TRUE(text);
  // The number 7 and the branch "feature" come from the event file that SetUp writes, the line
  // from the SARIF.
  EXPECT_THAT(*text, AllOf(HasSubstr(R"("number": 7)"), HasSubstr(R"("name": "feature")"),
                           HasSubstr(R"("lineNumber": 10)"), HasSubstr(R"("pull": true)")));
  // Skipped only here, so that the contents of the state file are checked for Windows programs
  // too.
  if (WindowsPrograms()) {
    GTEST_SKIP() << "the file's mode is POSIX only: a Windows program gives it a DACL of its owner alone, "
                    "which Wine does not keep (base_test's WindowsPlatformTest.PrivateFiles checks it on Windows)";
  }
  // The mask keeps the nine read, write and execute bits, so the mode has to be exactly 0600:
  // readable and writable for the owner and closed to group and others.
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(ImportTest, RealESLintOutputBecomesReviewComments) {
  // The pull request changes the lines ESLint flags, but not line 6.
  StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                      R"("headSha":"abc123","diff":{"src/app.js":[3,4,5,13,19,20,21]}}]})",
                      JSONText(kBotToken)));
  // NW_SOURCE_DIR has to be set in the test's environment: a path cannot be built from the null
  // pointer getenv returns otherwise.
  const fs::path data = fs::path(std::getenv("NW_SOURCE_DIR")) / "src" / "importer" / "testdata" / "eslint";
  auto sarif = platform::ReadFile((data / "eslint.sarif").string());
  ASSERT_TRUE(sarif);
  // ESLint ran in another folder than this checkout (see its README).
  Outcome o =
      Import(*sarif, "--root " + ShellQuote((data / "sample").string()) + " --scan-root /tmp/notewright-eslint-sample");
  EXPECT_EQ(o.code, 0) << o.output;
  fake_github::PullRequest pr = Pull();
  std::vector<std::string> placed;
  for (const auto& t : pr.ReviewThreads) placed.push_back(Sprint(t.Path, ":", t.Line));
  EXPECT_THAT(placed, ::testing::ElementsAre("src/app.js:4", "src/app.js:13", "src/app.js:19", "src/app.js:20"));
  EXPECT_THAT(Writes(), ::testing::ElementsAre("POST /repos/acme/widgets/pulls/7/reviews"));
  EXPECT_THAT(pr.ReviewThreads.at(3).Comments.at(0).Body,
              HasSubstr("**Error**: 'formatTotal' is not defined.\n\n"
                        "Rule: [`no-undef`](https://eslint.org/docs/latest/rules/no-undef)"));
  EXPECT_THAT(o.summary, HasSubstr("| posted | 4 |\n| already present | 0 |\n| resolved | 0 |\n"
                                   "| outside the diff | 1 |\n| failed | 0 |\n"));
}

// Results that share an identity (one rule, one partial fingerprint) on
// lines 10, 11 and 12, as a scanner that fingerprints by function writes them.
std::string SharedFingerprints(const std::vector<int>& lines) {
  std::string results;
  for (int line : lines) {
    if (!results.empty()) results += ",";
    // Rule, message and fingerprint are the same in every result. Only startLine differs, so
    // whatever tells the results apart has to come from their place in the file.
    results += Sprintf(R"({"ruleId":"R1","level":"warning","message":{"text":"unchecked result"},)"
                       R"("partialFingerprints":{"primaryLocationLineHash":"f00d:1"},)"
                       R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/a.cc"},)"
                       R"("region":{"startLine":%d}}}]})",
                       line);
  }
  return Sprintf(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"scan-tool"}},"results":[%s]}]})", results);
}

TEST_F(ImportTest, ResultsThatShareAnIdentityKeepTheirOwnThreads) {
  StartServer(Seed({}, {}));
  Checkout(0);
  Outcome first = Import(SharedFingerprints({10, 11, 12}));
  ASSERT_EQ(first.code, 0) << first.output;
  std::map<int64_t, std::string> uids;  // line -> UID, read from the comment headers
  for (const auto& t : Pull().ReviewThreads) {
    const std::string& body = t.Comments.at(0).Body;
    // The UID lies between "<!-- " and " -->". Adding 5 skips the opening, and the length is the
    // position of the closing minus that start.
    size_t at = body.find("<!-- ") + 5;
    uids[t.Line] = body.substr(at, body.find(" -->", at) - at);
  }
  // Has to hold before the next line, where operator[] would add an empty UID for a line that is
  // missing.
  ASSERT_EQ(uids.size(), 3u);
  // A set drops duplicates, so a size of 3 means three different UIDs.
  EXPECT_EQ(std::set<std::string>({uids[10], uids[11], uids[12]}).size(), 3u);

  // The scanner lists them in another order: nothing to do.
  server_->ClearRequests();
  Outcome reordered = Import(SharedFingerprints({12, 10, 11}));
  EXPECT_EQ(reordered.code, 0) << reordered.output;
  EXPECT_THAT(Writes(), IsEmpty());

  // Line 10 fixed: its thread alone is resolved; the others keep theirs.
  server_->ClearRequests();
  ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "repo" / "src" / "a.cc").string(), [] {
    std::string text;
    for (int i = 1; i <= 20; ++i) {
      text += i == 10 ? "int v10 = checked(10);\n" : Sprintf("int v%d = %d;\n", i, i);
    }
    return text;
  }()));
  Outcome fixed = Import(SharedFingerprints({11, 12}));
  EXPECT_EQ(fixed.code, 0) << fixed.output;
  // Resolving a thread goes through GraphQL, so exactly one such request and no new review is
  // expected.
  EXPECT_THAT(Writes(), ::testing::ElementsAre("POST /graphql"));
  for (const auto& t : Pull().ReviewThreads) EXPECT_EQ(t.Resolved, t.Line == 10) << "the thread on line " << t.Line;
}

// Nothing but a regular file is read or written, nothing waits on a FIFO,
// nothing reads /dev/zero, and a device named as --out keeps its mode. Each
// case is bounded in time, so a regression fails instead of hanging.
TEST_F(ImportTest, NothingButRegularFilesIsReadOrWritten) {
  if (WindowsPrograms()) {
    GTEST_SKIP() << "POSIX only: FIFOs and device nodes in the file system; base_test's WindowsPlatformTest "
                    "checks Windows' device names and named pipes";
  }
  StartServer(Seed({}, {}));
  const fs::path fifo = dir_ / "fifo";
  ASSERT_EQ(std::system(("mkfifo " + ShellQuote(fifo.string())).c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir_ / "zero-link").c_str()), 0);
  // Serves two cases: as the target of the link given to --out and as the target of the link that
  // replaces the flagged file. The checks at the end show whether either run changed it.
  const fs::path victim = dir_ / "victim.json";
  ASSERT_TRUE(platform::WriteFileReplacing(victim.string(), "someone else's"));
  // Mode 0644 differs from the 0600 that --out gives its own file, so a change of mode through the
  // link would show.
  fs::permissions(victim,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
  ASSERT_EQ(::symlink(victim.c_str(), (dir_ / "out-link").c_str()), 0);
  // A device node of its own where it can be made (root), so that a fault
  // could harm only this node; /dev/null itself is safe to name for any other
  // user, who may not change its mode anyway.
  std::string device = (dir_ / "null-device").string();
  if (std::system(("mknod " + ShellQuote(device) + " c 1 3 2>/dev/null").c_str()) != 0) {
    if (::geteuid() == 0) {
      GTEST_SKIP() << "root without the right to make a device node: /dev/null is not risked";
    }
    device = "/dev/null";
  }
  // Taken before the first case, to be compared after the last one: the mode shows a chmod, the
  // device number a node that was replaced by another.
  struct stat deviceBefore;
  ASSERT_EQ(::stat(device.c_str(), &deviceBefore), 0);
  const std::string sarifFifo = (dir_ / "results-fifo.sarif").string();
  ASSERT_EQ(std::system(("mkfifo " + ShellQuote(sarifFifo)).c_str()), 0);
  const fs::path source = dir_ / "repo" / "src" / "a.cc";

  struct Case {
    std::string name;
    // A function and not a finished Step, because some cases replace the flagged file, which may
    // happen only after the loop has written a fresh checkout.
    std::function<Step()> prepare;
    int code;
    std::string output;  // a line the output holds
    bool posted;         // the review with the finding on line 10 was made
  };
  // The limit of 20 seconds turns a run that waits on a FIFO or reads without end into exit code
  // 124, which Import reports as a timeout.
  auto step = [](std::string flags, std::map<std::string, std::optional<std::string>> env = {},
                 std::string files = "") {
    Step s;
    s.flags = std::move(flags);
    s.env = std::move(env);
    s.files = std::move(files);
    s.limitSeconds = 20;
    return s;
  };
  auto sourceIs = [&](const std::string& how) {
    // Captures how by value, because the returned function runs long after sourceIs has returned
    // and its parameter is gone. The references are to locals of the test, which outlive the
    // cases.
    return [&, how] {
      // mkfifo and ln -s both fail when the name exists, so the file from Checkout has to go
      // first.
      fs::remove(source);
      EXPECT_EQ(std::system(how.c_str()), 0) << how;
      return step("");
    };
  };
  // The expected codes follow what the run loses: 1 when the --out file cannot be written, 2 when
  // an input it needs cannot be read, and 0 when it can do without, as with the job summary or the
  // text of the flagged file.
  const Case cases[] = {
      {"a FIFO as --out", [&] { return step("--out " + ShellQuote(fifo.string())); }, 1,
       "open " + fifo.string() + ": not a regular file", false},
      {"a device node as --out", [&] { return step("--out " + ShellQuote(device)); }, 1,
       "open " + device + ": not a regular file", false},
      {"a symbolic link as --out", [&] { return step("--out " + ShellQuote((dir_ / "out-link").string())); }, 1,
       "open " + (dir_ / "out-link").string() + ": a symbolic link", false},
      {"a FIFO as the event file", [&] { return step("", {{"GITHUB_EVENT_PATH", fifo.string()}}); }, 2,
       "notewright-import: the event file GITHUB_EVENT_PATH " + fifo.string() + ": open " + fifo.string() +
           ": not a regular file",
       false},
      {"/dev/zero as the event file", [&] { return step("", {{"GITHUB_EVENT_PATH", "/dev/zero"}}); }, 2,
       "the event file GITHUB_EVENT_PATH /dev/zero: open /dev/zero: not a regular file", false},
      {"a link to /dev/zero as the event file",
       [&] { return step("", {{"GITHUB_EVENT_PATH", (dir_ / "zero-link").string()}}); }, 2,
       ": open " + (dir_ / "zero-link").string() + ": not a regular file", false},
      {"a FIFO as a SARIF file", [&] { return step("", {}, ShellQuote(sarifFifo)); }, 2,
       "notewright-import: open " + sarifFifo + ": not a regular file", false},
      {"/dev/zero as a SARIF file", [&] { return step("", {}, "/dev/zero"); }, 2,
       "notewright-import: open /dev/zero: not a regular file", false},
      {"a FIFO as the job summary", [&] { return step("", {{"GITHUB_STEP_SUMMARY", fifo.string()}}); }, 0,
       "notewright-import: the job summary GITHUB_STEP_SUMMARY was not written: open " + fifo.string() +
           ": not a regular file",
       true},
      {"a FIFO as the flagged file", sourceIs("mkfifo " + ShellQuote(source.string())), 0,
       "1 result in 1 file: 1 review comment", true},
      {"a link to /dev/zero as the flagged file", sourceIs("ln -s /dev/zero " + ShellQuote(source.string())), 0,
       "1 result in 1 file: 1 review comment", true},
      {"a link out of the checkout as the flagged file",
       sourceIs("ln -s " + ShellQuote(victim.string()) + " " + ShellQuote(source.string())), 0,
       "1 result in 1 file: 1 review comment", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts each case with a pull request without threads. Otherwise the thread of an earlier
    // case would satisfy the count below although the run posted nothing.
    ASSERT_TRUE(server_->Seed(Seed({}, {})));
    server_->ClearRequests();
    // The case before may have left a FIFO or a link under this name.
    fs::remove(source);
    Checkout(0);
    const Step s = c.prepare();
    Outcome o = Import(Sarif({{"R1", 10, "v10 is never read."}}), s);
    EXPECT_EQ(o.code, c.code) << o.output;
    EXPECT_THAT(o.output, HasSubstr(c.output));
    EXPECT_EQ(Pull().ReviewThreads.size(), c.posted ? 1u : 0u) << o.output;
    if (!c.posted) {
      // A refused path has to stop the run before GitHub is contacted at all, for reading as well
      // as writing.
      EXPECT_THAT(server_->Requests(), IsEmpty());
    }
  }
  struct stat deviceAfter;
  ASSERT_EQ(::stat(device.c_str(), &deviceAfter), 0);
  EXPECT_EQ(deviceAfter.st_mode, deviceBefore.st_mode) << device;
  EXPECT_EQ(deviceAfter.st_rdev, deviceBefore.st_rdev) << device;
  // Neither the link given to --out nor the one in the checkout may have led to a write into this
  // file.
  EXPECT_EQ(platform::ReadFile(victim.string()).value_or(""), "someone else's");
  EXPECT_EQ(fs::status(victim).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
}

// What a run cannot go on without is a usage error (exit 2) that says what to
// set, before any request; a run that belongs to no pull request needs none
// of it, as before.
TEST_F(ImportTest, MissingInputsAreUsageErrorsThatNameWhatToSet) {
  StartServer(Seed({}, {}));
  Checkout(0);
  auto event = [&](const std::string& name, const std::string& json) {
    const std::string path = (dir_ / name).string();
    // An EXPECT, because a fatal gtest assertion can be used only in functions that return void.
    EXPECT_TRUE(platform::WriteFileReplacing(path, json));
    return path;
  };
  const std::string noNumber = event("nonumber.json", R"({"action":"opened","pull_request":{"head":{"ref":"f"}}})");
  const std::string textNumber = event("text.json", R"({"pull_request":{"number":"7","head":{"ref":"f"}}})");
  const std::string zero = event("zero.json", R"({"pull_request":{"number":0,"head":{"ref":"f"}}})");
  const std::string negative = event("negative.json", R"({"pull_request":{"number":-7,"head":{"ref":"f"}}})");
  const std::string push = event("push.json", R"({"ref":"refs/heads/main","commits":[]})");
  // 50,000 bases, each relative to the next; and two that name each other.
  std::string chain;
  // Entry 0 reads "B0":{"uri":"d/","uriBaseId":"B1"} and entry 49999 names B50000, which is not
  // defined. The run has to stop at its limit of 64 links, long before it could get to that end.
  for (int i = 0; i < 50000; ++i) chain += Sprintf(R"(%s"B%d":{"uri":"d/","uriBaseId":"B%d"})", i ? "," : "", i, i + 1);
  const std::string longChain =
      R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"t"}},"originalUriBaseIds":{)" + chain +
      R"(},"results":[{"message":{"text":"m"},"locations":[{"physicalLocation":{"artifactLocation":)"
      R"({"uri":"a.cc","uriBaseId":"B0"},"region":{"startLine":1}}}]}]}]})";
  // A leads to B and B back to A. The loop is far shorter than 64 links, and the expected message
  // names the loop, not the length.
  const std::string loop = R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"t"}},"originalUriBaseIds":{)"
                           R"("A":{"uri":"a/","uriBaseId":"B"},"B":{"uri":"b/","uriBaseId":"A"}},)"
                           R"("results":[{"message":{"text":"m"},"locations":[{"physicalLocation":{"artifactLocation":)"
                           R"({"uri":"a.cc","uriBaseId":"A"},"region":{"startLine":1}}}]}]}]})";
  struct Case {
    std::string name;
    std::string flags;
    std::map<std::string, std::optional<std::string>> env;
    std::string sarif;  // empty: one finding
    int code;
    std::string output;
  };
  // Every case changes one thing in a job that would otherwise run, so the message can be traced
  // to it. The last one is the counterpart: a push event without token and repository ends with 0,
  // because nothing is to be posted.
  const Case cases[] = {
      {"no token",
       "",
       {{"GITHUB_TOKEN", std::nullopt}},
       "",
       2,
       "notewright-import: no token: GITHUB_TOKEN is not set or empty; set it to a token that may write to the "
       "pull request"},
      {"an empty token", "", {{"GITHUB_TOKEN", ""}}, "", 2, "no token: GITHUB_TOKEN is not set or empty"},
      {"no token in the variable --token-env names",
       "--token-env BOT_TOKEN",
       {},
       "",
       2,
       "notewright-import: no token: BOT_TOKEN, the variable --token-env names, is not set or empty"},
      {"no repository",
       "",
       {{"GITHUB_REPOSITORY", std::nullopt}},
       "",
       2,
       "notewright-import: no repository: set GITHUB_REPOSITORY or give --repo OWNER/NAME"},
      {"a pull request without a number",
       "",
       {{"GITHUB_EVENT_PATH", noNumber}},
       "",
       2,
       "notewright-import: the event file GITHUB_EVENT_PATH " + noNumber +
           ": pull_request.number: missing; give the pull request with --pr"},
      {"a number as text",
       "",
       {{"GITHUB_EVENT_PATH", textNumber}},
       "",
       2,
       "the event file GITHUB_EVENT_PATH " + textNumber + ": cannot read JSON string into pull_request.number"},
      {"number zero",
       "",
       {{"GITHUB_EVENT_PATH", zero}},
       "",
       2,
       "the event file GITHUB_EVENT_PATH " + zero + ": pull_request.number: 0 is not a pull request number"},
      {"a negative number",
       "",
       {{"GITHUB_EVENT_PATH", negative}},
       "",
       2,
       "the event file GITHUB_EVENT_PATH " + negative + ": pull_request.number: -7 is not a pull request number"},
      {"a chain of 50,000 uriBaseIds",
       "",
       {},
       longChain,
       2,
       "/results.sarif: runs[0].results[0].locations[0].physicalLocation.artifactLocation: "
       "uriBaseId \"B0\": the chain of originalUriBaseIds is longer than 64 links"},
      {"a loop of uriBaseIds", "", {}, loop, 2, "uriBaseId \"A\" leads back to itself through originalUriBaseIds"},
      {"a push event needs no token: nothing to post",
       "",
       {{"GITHUB_EVENT_PATH", push},
        {"GITHUB_EVENT_NAME", "push"},
        {"GITHUB_TOKEN", std::nullopt},
        {"GITHUB_REPOSITORY", std::nullopt}},
       "",
       0,
       "the event \"push\" (GITHUB_EVENT_NAME) belongs to no pull request: nothing is posted, and notewright is not "
       "run"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No reseeding is needed between the cases, since none of them may send a request, the one
    // that ends with 0 included.
    server_->ClearRequests();
    Step s;
    s.flags = c.flags;
    s.env = c.env;
    s.limitSeconds = 20;
    Outcome o = Import(c.sarif.empty() ? Sarif({{"R1", 10, "v10 is never read."}}) : c.sarif, s);
    EXPECT_EQ(o.code, c.code) << o.output;
    EXPECT_THAT(o.output, HasSubstr(c.output));
    EXPECT_THAT(server_->Requests(), IsEmpty());
  }
}

// The files under `root` whose bytes hold `secret`.
std::vector<std::string> FilesHolding(const fs::path& root, std::string_view secret) {
  std::vector<std::string> out;
  // The calls with an error code do not throw, which matters because the importer may remove files
  // while the walk is under way. A failed step of the iterator ends the walk.
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Keeps the search from opening a FIFO or a socket. An error here skips only this entry, as
    // increment sets ec anew.
    if (!it->is_regular_file(ec)) continue;
    if (platform::ReadFile(it->path().string()).value_or("").find(secret) != std::string::npos) {
      out.push_back(it->path().string());
    }
  }
  return out;
}

// The token stays in the importer's memory: no file under the temporary
// folder or the workspace holds it while a review is on its way, and a
// cancelled job's SIGINT or SIGTERM then ends the run at once with 128 + the
// signal, leaving nothing behind; nothing is posted after.
TEST_F(ImportTest, TheTokenIsOnNoDiskWhilePostingNorAfterAStopSignal) {
  if (WindowsPrograms()) {
    GTEST_SKIP() << "POSIX only: SIGINT and SIGTERM (a Windows console program gets Ctrl+C, a console "
                    "event; base_test's WindowsPlatformTest sends one where a console is)";
  }
  for (int sig : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(Sprintf("signal %d", sig));
    StartServer(Seed({}, {}));
    Checkout(0);
    // The review's answer is held back: notewright waits for it when the
    // signal comes.
    fake_github::FaultRule stall = Matching("POST", "/repos/acme/widgets/pulls/7/reviews");
    // The delay has to be longer than the 1300 ms slept below. Even a review sent right after the
    // files were listed is then still unanswered when the folders are searched and the signal is
    // sent.
    stall.DelayMs = 3000;
    AddFault(stall);
    // This test starts the importer itself and not through Import, so it has to write the file
    // that ImportCommand names by default.
    ASSERT_TRUE(
        platform::WriteFileReplacing((dir_ / "results.sarif").string(), Sarif({{"R1", 10, "a"}, {"R2", 11, "b"}})));
    const fs::path pid = dir_ / "import.pid";
    const fs::path rc = dir_ / "import.rc";
    // On the second turn the old files would mislead the test: import.rc would look like a
    // finished run and import.pid would name a process that has ended.
    fs::remove(pid);
    fs::remove(rc);
    Step step;
    step.limitSeconds = 30;
    // The script's shell becomes the importer (through env and timeout's
    // child), so its pid file names the process to signal... timeout passes
    // the signal on, as a runner's process tree would.
    const fs::path script = dir_ / "import.sh";
    // The pid has to be written before exec, as the shell runs nothing after it. The exec keeps
    // the process, so the number stays right.
    ASSERT_TRUE(platform::WriteFileReplacing(script.string(), Sprint("echo $$ > ", ShellQuote(pid.string()), "\nexec ",
                                                                     ImportCommand(step, dir_ / "import.txt"), "\n")));
    // The outer subshell outlives the importer and records its exit code. Because of the &,
    // std::system returns at once, and its 0 says only that the start worked.
    const std::string start =
        Sprint("(sh ", ShellQuote(script.string()), "; echo $? > ", ShellQuote(rc.string()), ") > /dev/null 2>&1 &");
    ASSERT_EQ(std::system(start.c_str()), 0);

    // Asks every 50 ms, which is 20 times a second: a limit of 20 seconds gives 400 tries. The
    // last call after the loop catches a condition that came true during the final sleep.
    auto waitFor = [](const std::function<bool()>& done, int seconds) {
      for (int i = 0; i < seconds * 20; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      return done();
    };
    // The request for the pull request's files is the sign that notewright is running and about to
    // write. It is matched by its beginning, so anything after the path does not matter.
    const bool listed = waitFor(
        [&] {
          for (const auto& r : server_->Requests()) {
            if (r.Path.starts_with("/repos/acme/widgets/pulls/7/files")) return true;
          }
          return false;
        },
        20);
    ASSERT_TRUE(listed) << "notewright never listed the pull request's files: " << ::testing::PrintToString(Received())
                        << "\n"
                        << platform::ReadFile((dir_ / "import.txt").string()).value_or("");
    // Past the pause before the write: the review is on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    // (The test's own script, beside them, holds the token in the job's environment.)
    for (const fs::path& d : {dir_ / "tmp", dir_ / "repo"}) {
      EXPECT_THAT(FilesHolding(d, kBotToken), IsEmpty()) << d << " while the review is stalled";
    }
    auto pidText = platform::ReadFile(pid.string());
    ASSERT_TRUE(pidText);
    // The text read from the pid file still ends in the newline echo wrote. It comes last in the
    // command, where the shell takes it as the end of the line.
    ASSERT_EQ(std::system(Sprintf("kill -%d %s", sig, *pidText).c_str()), 0);
    // The shell creates import.rc before echo writes to it, so its existence is not enough: an
    // empty file would be read as code 0.
    ASSERT_TRUE(waitFor([&] { return fs::exists(rc) && fs::file_size(rc) > 0; }, 10))
        << "the importer did not end after the signal";
    auto code = platform::ReadFile(rc.string());
    // SIGTERM is 15 and SIGINT is 2, so the codes are 143 and 130.
    EXPECT_EQ(std::atoi(code.value_or("").c_str()), 128 + sig);
    auto output = platform::ReadFile((dir_ / "import.txt").string()).value_or("");
    EXPECT_THAT(output, Not(HasSubstr(kBotToken)));
    // Import makes this check and the one for the token in the output after each run. This run did
    // not go through it, so both are repeated here.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "left behind in TMPDIR";
    for (const fs::path& d : {dir_ / "tmp", dir_ / "repo"}) {
      EXPECT_THAT(FilesHolding(d, kBotToken), IsEmpty()) << d << " after the signal";
    }
    // The review already sent is GitHub's to finish; nothing follows it.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    // Holds for any number of reviews in the list and fails on any other write, such as a retry by
    // another route or a table comment.
    for (const std::string& w : Writes()) EXPECT_EQ(w, "POST /repos/acme/widgets/pulls/7/reviews");
    // Ends this turn's server together with its delay rule, before the next turn starts its own.
    server_.reset();
  }
}

// What reaches GitHub says what the scanner said: rendered as GitHub renders
// it, a fix is a suggestion of the fixed line and a related location a link
// to the commit the event names.
class ImportedTextTest : public ImportTest {
 protected:
  // The pull request changes `lines` of `file`; the event names head abc123.
  void Start(const std::string& file, const std::string& lines) {
    // The lines go into the JSON array as they stand: "5,6,7,8" becomes [5,6,7,8].
    StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                        R"("headSha":"abc123","diff":{%s:[%s]}}]})",
                        JSONText(kBotToken), JSONText(file), lines));
    // Replaces the event file from SetUp, which has no head sha. The links to related locations
    // are built with this commit.
    ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "event.json").string(),
                                             R"({"action":"opened","number":7,"pull_request":{"number":7,)"
                                             R"("head":{"ref":"feature","sha":"abc123","repo":{"fork":false}}}})"));
  }
  // notewright-import on a tool's test data, where the tool ran elsewhere.
  Outcome ImportTool(const std::string& tool) {
    const fs::path data = fs::path(std::getenv("NW_SOURCE_DIR")) / "src" / "importer" / "testdata" / tool;
    auto sarif = platform::ReadFile((data / (tool + ".sarif")).string());
    // The function returns a value, so this cannot be an ASSERT. A missing file fails the test
    // here and the import goes on with empty text.
    EXPECT_TRUE(sarif);
    return Import(sarif.value_or(""), "--root " + ShellQuote((data / "sample").string()) +
                                          " --scan-root /tmp/notewright-" + tool + "-sample");
  }
};

TEST_F(ImportedTextTest, FixesArriveAsSuggestions) {
  Start("src/units.cpp", "5,6,7,8");
  Outcome o = ImportTool("clang-tidy");
  EXPECT_EQ(o.code, 0) << o.output;
  std::vector<std::vector<std::string>> blocks;
  for (const auto& t : Pull().ReviewThreads) {
    // The blocks are taken from the rendered comment and not from the Markdown, so a suggestion
    // whose fence is broken by its own content would not come out as expected.
    blocks.push_back(importer::testing::SuggestionBlocks(importer::testing::RenderComment(t.Comments.at(0).Body)));
  }
  // One inner list for each thread, so each of the four comments holds exactly one suggestion. The
  // second replaces its code with two lines, the closing brace on a line of its own.
  EXPECT_THAT(blocks,
              ::testing::ElementsAre(
                  ::testing::ElementsAre("  for (auto it = units.begin(); it != units.end(); ++it) total += *it;\n"),
                  ::testing::ElementsAre("  for (std::vector<int>::const_iterator it = units.begin(); it != "
                                         "units.end(); ++it) { total += *it;\n}\n"),
                  ::testing::ElementsAre("  int* spare = nullptr;\n"),
                  ::testing::ElementsAre("  return spare == nullptr ? total : 0;\n")));
}

TEST_F(ImportedTextTest, RelatedLocationsLinkTheScannedCommit) {
  Start("src/invoice_total.js", "2,3");
  Outcome o = ImportTool("jscpd");
  EXPECT_EQ(o.code, 0) << o.output;
  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 1u);
  const std::string html = importer::testing::RenderComment(pr.ReviewThreads[0].Comments.at(0).Body);
  // The text names the file as the tool's message does, without a folder, while the link below
  // needs the full path src/order_total.js from the root of the repository.
  EXPECT_THAT(importer::testing::ReaderText(html),
              HasSubstr("Warning: Duplicated code block (75 tokens), duplicated at order_total.js:2\n\n"));
  EXPECT_THAT(importer::testing::LinkTargets(html),
              Contains("https://github.com/acme/widgets/blob/abc123/src/order_total.js#L2"));
}

}  // namespace
}  // namespace nw::e2e
