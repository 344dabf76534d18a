// notewright-import and the built notewright against the fake GitHub, in a
// simulated GitHub Actions job: the event file and variables a workflow run
// has, a checkout with the scanned file, and SARIF as a scanner writes it.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "base/format.h"
#include "base/platform.h"
#include "harness.h"
#include "importer/gfm_reader_testing.h"

namespace nw::e2e {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace fs = std::filesystem;

// One scanner result: rule, line of src/a.cc (0: no location), message.
struct Hit {
  std::string rule;
  int line;
  std::string message;
};

// SARIF in the way CodeQL writes it: paths relative to %SRCROOT%.
std::string Sarif(const std::vector<Hit>& hits) {
  std::string results;
  for (const Hit& h : hits) {
    if (!results.empty()) results += ",";
    std::string where = h.line == 0
                            ? ""
                            : Sprintf(R"(,"locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/a.cc",)"
                                      R"("uriBaseId":"%%SRCROOT%%"},"region":{"startLine":%d,"startColumn":5}}}])",
                                      h.line);
    results += Sprintf(R"({"ruleId":%s,"level":"warning","message":{"text":%s}%s})", JSONText(h.rule),
                       JSONText(h.message), where);
  }
  return Sprintf(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"scan-tool","rules":[]}},)"
                 R"("results":[%s]}]})",
                 results);
}

class ImportTest : public EndToEndTest {
 protected:
  void SetUp() override {
    EndToEndTest::SetUp();
    importer_ = fs::path(std::getenv("NW_BUILD_DIR")) / "src" / "importer" / "notewright-import";
    ASSERT_TRUE(fs::exists(importer_)) << importer_;
    fs::create_directories(dir_ / "repo" / "src");
    fs::create_directories(dir_ / "tmp");
    ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "event.json").string(),
                                             R"({"action":"opened","number":7,"pull_request":{"number":7,)"
                                             R"("head":{"ref":"feature","repo":{"fork":false}}}})"));
  }

  // src/a.cc of the checkout: `top` extra lines, then "int vN = N;" for N
  // from 1 to 20.
  void Checkout(int top) {
    std::string text;
    for (int i = 0; i < top; ++i) text += "// added above\n";
    for (int i = 1; i <= 20; ++i) text += Sprintf("int v%d = %d;\n", i, i);
    ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "repo" / "src" / "a.cc").string(), text));
  }

  struct Outcome {
    int code = -1;
    std::string output;
    std::string summary;
  };

  // Runs the importer as an Actions step would, with notewright on PATH.
  Outcome Import(const std::string& sarif, const std::string& flags = "") {
    Outcome o;
    const fs::path sarifPath = dir_ / "results.sarif";
    const fs::path out = dir_ / "import.txt";
    const fs::path rc = dir_ / "import.rc";
    const fs::path summary = dir_ / "summary.md";
    EXPECT_TRUE(platform::WriteFileReplacing(sarifPath.string(), sarif));
    fs::remove(summary);
    const std::string cmd = Sprint(
        "env -u GITHUB_ACTIONS -u GITHUB_HEAD_REF GITHUB_REPOSITORY=acme/widgets",
        " GITHUB_EVENT_PATH=", ShellQuote((dir_ / "event.json").string()),
        " GITHUB_API_URL=", ShellQuote(server_->ApiBaseURL()), " GITHUB_TOKEN=", ShellQuote(std::string(kBotToken)),
        " GITHUB_WORKSPACE=", ShellQuote((dir_ / "repo").string()),
        " GITHUB_STEP_SUMMARY=", ShellQuote(summary.string()), " TMPDIR=", ShellQuote((dir_ / "tmp").string()),
        " PATH=", ShellQuote(binary_.parent_path().string() + ":" + std::getenv("PATH")), " timeout -k 5 ",
        kRunLimitSeconds, " ", ShellQuote(importer_.string()), " ", flags, " ", ShellQuote(sarifPath.string()), " > ",
        ShellQuote(out.string()), " 2>&1; echo $? > ", ShellQuote(rc.string()));
    (void)std::system(cmd.c_str());
    if (auto code = platform::ReadFile(rc.string())) o.code = std::atoi(code->c_str());
    if (auto text = platform::ReadFile(out.string())) o.output = *text;
    if (auto text = platform::ReadFile(summary.string())) o.summary = *text;
    EXPECT_THAT(o.output, Not(HasSubstr(kBotToken))) << "the token is in the output";
    // The private state file and its folder are gone.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "left behind in TMPDIR";
    return o;
  }

  fs::path importer_;
};

TEST_F(ImportTest, FindingsArePostedAndCounted) {
  StartServer(Seed({}, {}));
  Checkout(0);
  Outcome o = Import(Sarif({{"R1", 10, "v10 is never read."},
                            {"R2", 11, "v11 shadows {0}."},
                            {"R3", 15, "Outside the diff."},
                            {"R4", 0, "Project-wide finding."}}));
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(o.output, HasSubstr("notewright-import: 4 results in 1 files: 3 review comments, 1 table rows"));
  EXPECT_THAT(o.output, HasSubstr("WARNING: Error while creating PR review comment for Issue Id R3:src/a.cc:"));
  // One review for the two findings on the diff, none for the one outside.
  EXPECT_THAT(Writes(), ::testing::UnorderedElementsAre("POST /repos/acme/widgets/pulls/7/reviews",
                                                        "POST /repos/acme/widgets/issues/7/comments"));

  fake_github::PullRequest pr = Pull();
  ASSERT_EQ(pr.ReviewThreads.size(), 2u);
  EXPECT_EQ(pr.ReviewThreads[0].Path, "src/a.cc");
  EXPECT_EQ(pr.ReviewThreads[0].Line, 10);
  const std::string& body = pr.ReviewThreads[0].Comments.at(0).Body;
  EXPECT_THAT(body, HasSubstr("#### Automated PR Comment From scan-tool\n<!-- R1:src/a.cc:"));
  EXPECT_THAT(body, HasSubstr("**Warning**: v10 is never read.\n\nRule: `R1`"));
  EXPECT_THAT(pr.ReviewThreads[1].Comments.at(0).Body, HasSubstr("v11 shadows {0}."));
  ASSERT_EQ(pr.IssueComments.size(), 1u);
  EXPECT_THAT(pr.IssueComments[0].Body,
              AllOf(HasSubstr("<!-- scan-tool:results-without-a-line -->"),
                    HasSubstr("| R4 | warning | Project-wide finding. | :grey_exclamation: |")));

  EXPECT_THAT(o.summary, HasSubstr("4 findings from 1 SARIF files."));
  EXPECT_THAT(o.summary, HasSubstr("| posted | 3 |\n| already present | 0 |\n| resolved | 0 |\n"
                                   "| outside the diff | 1 |\n| failed | 0 |\n"));
}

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
  EXPECT_FALSE(server_->Requests().empty());
  EXPECT_THAT(second.summary, HasSubstr("| posted | 0 |\n| already present | 3 |\n| resolved | 0 |\n"));
}

TEST_F(ImportTest, AReadOnlyTokenIsExplainedOnce) {
  StartServer(Seed({}, {}));
  Checkout(0);
  // What GitHub answers every write of a pull request from a fork.
  const std::string refusal =
      R"({"message":"Resource not accessible by integration",)"
      R"("documentation_url":"https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request",)"
      R"("status":"403"})";
  for (const char* method : {"POST", "PATCH"}) {
    fake_github::FaultRule rule;
    rule.Method = method;
    rule.Path = "/repos/*";
    rule.Status = 403;
    rule.Body = refusal;
    ASSERT_TRUE(server_->AddFault(rule));
  }
  Outcome o = Import(Sarif({{"R1", 10, "a"}, {"R2", 11, "b"}, {"R4", 0, "c"}}));
  EXPECT_EQ(o.code, 0) << o.output;
  size_t first = o.output.find("ERROR: The token may not write to this pull request");
  ASSERT_NE(first, std::string::npos) << o.output;
  EXPECT_EQ(o.output.find("may not write to this pull request", first + 20), std::string::npos) << o.output;
  EXPECT_THAT(o.output, HasSubstr("pull_request_target"));
  EXPECT_THAT(o.output, Not(HasSubstr("Error while creating")));
  EXPECT_THAT(o.summary, HasSubstr("| posted | 0 |\n| already present | – |\n| resolved | 0 |\n"
                                   "| outside the diff | 0 |\n| failed | 3 |\n"));
  EXPECT_THAT(o.summary, HasSubstr("workflow_run"));
}

TEST_F(ImportTest, MalformedInputStopsBeforeAnyRequest) {
  StartServer(Seed({}, {}));
  Checkout(0);
  Outcome o = Import(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"x"}},"results":[{"ruleId":"R"}]}]})");
  EXPECT_EQ(o.code, 2);
  EXPECT_THAT(o.output, HasSubstr("results.sarif: runs[0].results[0].message: missing"));
  EXPECT_THAT(server_->Requests(), IsEmpty());

  Outcome usage = Import(Sarif({}), "--min-level=loud");
  EXPECT_EQ(usage.code, 2);
  EXPECT_THAT(usage.output, HasSubstr("--min-level: \"loud\" is not note, warning or error"));
}

TEST_F(ImportTest, OutWritesAPrivateStateFileAndStops) {
  StartServer(Seed({}, {}));
  Checkout(0);
  const fs::path state = dir_ / "state.json";
  Outcome o = Import(Sarif({{"R1", 10, "a"}}), "--out " + ShellQuote(state.string()) + " --min-level warning");
  EXPECT_EQ(o.code, 0) << o.output;
  EXPECT_THAT(server_->Requests(), IsEmpty());
  EXPECT_EQ(fs::status(state).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
  auto text = platform::ReadFile(state.string());
  ASSERT_TRUE(text);
  EXPECT_THAT(*text, AllOf(HasSubstr(R"("number": 7)"), HasSubstr(R"("name": "feature")"),
                           HasSubstr(R"("lineNumber": 10)"), HasSubstr(R"("pull": true)")));
}

TEST_F(ImportTest, RealESLintOutputBecomesReviewComments) {
  // The pull request changes the lines ESLint flags, but not line 6.
  StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                      R"("headSha":"abc123","diff":{"src/app.js":[3,4,5,13,19,20,21]}}]})",
                      JSONText(kBotToken)));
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

// What reaches GitHub says what the scanner said: rendered as GitHub renders
// it, a fix is a suggestion of the fixed line and a related location a link
// to the commit the event names.
class ImportedTextTest : public ImportTest {
 protected:
  // The pull request changes `lines` of `file`; the event names head abc123.
  void Start(const std::string& file, const std::string& lines) {
    StartServer(Sprintf(R"({"tokens":{%s:"nw-bot"},"pulls":[{"owner":"acme","repo":"widgets","number":7,)"
                        R"("headSha":"abc123","diff":{%s:[%s]}}]})",
                        JSONText(kBotToken), JSONText(file), lines));
    ASSERT_TRUE(platform::WriteFileReplacing((dir_ / "event.json").string(),
                                             R"({"action":"opened","number":7,"pull_request":{"number":7,)"
                                             R"("head":{"ref":"feature","sha":"abc123","repo":{"fork":false}}}})"));
  }
  // notewright-import on a tool's test data, where the tool ran elsewhere.
  Outcome ImportTool(const std::string& tool) {
    const fs::path data = fs::path(std::getenv("NW_SOURCE_DIR")) / "src" / "importer" / "testdata" / tool;
    auto sarif = platform::ReadFile((data / (tool + ".sarif")).string());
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
    blocks.push_back(importer::testing::SuggestionBlocks(importer::testing::RenderComment(t.Comments.at(0).Body)));
  }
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
  EXPECT_THAT(importer::testing::ReaderText(html),
              HasSubstr("Warning: Duplicated code block (75 tokens), duplicated at order_total.js:2\n\n"));
  EXPECT_THAT(importer::testing::LinkTargets(html),
              Contains("https://github.com/acme/widgets/blob/abc123/src/order_total.js#L2"));
}

}  // namespace
}  // namespace nw::e2e
