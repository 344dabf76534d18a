/*
 * Feeds AdapterLog made-up log lines and checks both sides of its work: the text handed to the
 * print callback and the counts left in the tally. The first test runs without annotations and the
 * second with them, where a refused token must be reported a single time. The last test fills a
 * RunSummary by hand and checks the Markdown made from it for a normal run, a failed one, a
 * read-only token and no pull request.
 */
#include "importer/adapter_log.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "importer/summary.h"

namespace nw::importer {
namespace {

using ::testing::ElementsAre;

// The message is pasted in without JSON escaping, so callers pass text that is already valid
// inside a JSON string.
std::string Line(std::string_view level, std::string_view msg) {
  return R"({"level":")" + std::string(level) + R"(","logger":"GitHub Notewright","msg":")" + std::string(msg) +
         R"(","time":"2024-01-15 09:30:05.0420 UTC"})";
}

TEST(AdapterLogTest, CountsWhatNotewrightDid) {
  std::vector<std::string> shown;
  AdapterLog log([&](std::string_view l) { shown.emplace_back(l); }, false);
  for (const std::string& l : {
           Line("info", "resolved review comment R:src/a.js:1"),
           Line("info", "Created review comment for Issue Id u1 on src/a.js:L3"),
           Line("info", "Created issue comment table for Issues Id ESLint:results-without-a-line"),
           Line("info", "updated issue comment t1"),
           Line("warning",
                "Error while creating PR review comment for Issue Id u2: Validation Failed: line must be part of the "
                "diff"),
           Line("error", "Error while creating PR review comment for Issue Id u3: Server Error"),
           Line("error", "Error while creating issue comment for for Issue Id t2: Server Error"),
           Line("debug", "The line number of issue T:u4 is empty, skipping provide review comment"),
           std::string("2024/01/15 09:30:05 retrying: not JSON"),
           std::string("{broken"),
       }) {
    log.Line(l);
  }
  // The two posted are one review comment and one table comment; the two failed are the errors for
  // u3 and t2. The "updated issue comment" and debug lines raise no counter but are still shown,
  // which makes ten lines shown for ten read.
  const RunTally& t = log.Tally();
  EXPECT_EQ(t.posted, 2);
  EXPECT_EQ(t.resolved, 1);
  EXPECT_EQ(t.outside, 1);
  EXPECT_EQ(t.failed, 2);
  EXPECT_FALSE(t.readOnlyToken);
  ASSERT_EQ(shown.size(), 10u);
  EXPECT_EQ(shown[0], "INFO: resolved review comment R:src/a.js:1");
  EXPECT_EQ(shown[4],
            "WARNING: Error while creating PR review comment for Issue Id u2: Validation Failed: line must be part of "
            "the diff");
  EXPECT_EQ(shown[8], "2024/01/15 09:30:05 retrying: not JSON");
  EXPECT_EQ(shown[9], "{broken");
}

TEST(AdapterLogTest, AReadOnlyTokenIsReportedOnce) {
  std::vector<std::string> shown;
  AdapterLog log([&](std::string_view l) { shown.emplace_back(l); }, true);
  const std::string refused =
      "Resource not accessible by integration: Received unexpected response status code '403 Forbidden' from "
      "GitHub API";
  // This refusal does not start with "Error while creating", so it shows that the token check
  // looks anywhere in the message and needs no particular prefix.
  log.Line(Line("error", "resolve review comment T1 error: " + refused));
  log.Line(Line("error", "Error while creating PR review comment for Issue Id u1: " + refused));
  log.Line(Line("error", "Error while creating PR review comment for Issue Id u2: " + refused));
  log.Line(Line("error", "Error while creating issue comment for for Issue Id t: " + refused));
  // The C++ literal holds a backslash and an n, which JSON decodes to a line feed; the command
  // then carries it as %0A, and the percent sign as %25.
  log.Line(Line("warning", "an issue with empty uid found from T\\nsecond line 100%"));
  EXPECT_TRUE(log.Tally().readOnlyToken);
  EXPECT_EQ(log.Tally().failed, 0) << "a read-only token fails nothing: the findings are shown beside";
  // No command callback was given, so the workflow commands arrive through print. Four refusals
  // and one ordinary warning leave two lines.
  EXPECT_THAT(shown,
              ElementsAre("::warning title=notewright::" + ReadOnlyTokenMessage(),
                          "::warning title=notewright::an issue with empty uid found from T%0Asecond line 100%25"));
  // The warnings it wrote use up the step's allowance of annotations.
  EXPECT_EQ(log.Annotations().warnings, 2);
  // The refusals came in at level error, yet the one message standing for them is a warning, so no
  // error allowance is spent.
  EXPECT_EQ(log.Annotations().errors, 0);
  EXPECT_NE(ReadOnlyTokenMessage().find("pull_request_target"), std::string::npos);
  EXPECT_NE(ReadOnlyTokenMessage().find("workflow_run"), std::string::npos);
}

TEST(SummaryTest, Markdown) {
  RunSummary s;
  s.findings = 10;
  s.files = 2;
  // In field order: posted 3, resolved 1, outside 2, failed 1. The "already present" count
  // expected below is what remains of the findings, 10 - 3 - 2 - 1 = 4; resolved threads are not
  // part of that sum.
  s.tally = {3, 1, 2, 1, false, {}};
  EXPECT_EQ(MarkdownSummary(s),
            "### Notewright\n\n10 findings from 2 SARIF files.\n\n"
            "| findings | count |\n|---|---:|\n"
            "| posted | 3 |\n| already present | 4 |\n| resolved | 1 |\n| outside the diff | 2 |\n| failed | 1 |\n");

  // The tally is unchanged, but after a failed run the remainder of 4 must give way to a dash.
  s.exitCode = 1;
  std::string stopped = MarkdownSummary(s);
  EXPECT_NE(stopped.find("| already present | – |"), std::string::npos);
  EXPECT_NE(stopped.find("notewright ended with exit code 1"), std::string::npos);

  // Back to 0, so that the dash expected next can only come from the read-only token.
  s.exitCode = 0;
  s.tally.readOnlyToken = true;
  std::string readOnly = MarkdownSummary(s);
  EXPECT_NE(readOnly.find("| already present | – |"), std::string::npos);
  EXPECT_NE(readOnly.find("\n> " + ReadOnlyTokenMessage() + "\n"), std::string::npos);

  // The tally and the read-only flag are still set; without a pull request neither the table nor
  // the token message may appear.
  s.pullRequest = false;
  EXPECT_EQ(MarkdownSummary(s),
            "### Notewright\n\n10 findings from 2 SARIF files; this run belongs to no pull request, so nothing was "
            "posted.\n");
}

}  // namespace
}  // namespace nw::importer
