/*
 * Feeds SARIF logs, written as JSON texts or read from the testdata folder, through a finding
 * collector and compares the resulting findings, UIDs, records and error texts with exact
 * expectations. Most tests build a log from small JSON helpers and hand it to the fixture, which
 * sets up a checkout in a temporary directory, runs the collector from reading to records, and
 * keeps the records for the test to inspect. Findings are flattened to one line of text each, so a
 * table of cases can state them as strings. Tests on stored logs drive the collector themselves,
 * since they need other roots or several logs in one collector.
 */
#include "importer/findings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "base/format.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

std::string TestData(std::string_view name) {
  // Without NW_SOURCE_DIR the path is relative to the working directory, so the tests that read
  // stored logs then have to be started from the root of the source tree.
  const char* src = std::getenv("NW_SOURCE_DIR");
  return std::string(src ? src : ".") + "/src/importer/testdata/" + std::string(name);
}

// A finding in one line: "<from> <file>:<line> <comment>" for a review
// comment, "<from> table: <row> / <row>" with "rule|level|message" rows.
std::string Show(const notewright::NotewrightIssue& f) {
  // Any type other than "string" is taken to be a table, so CommentTable is dereferenced below
  // without a check.
  if (f.CommentType == "string") return Sprintf("%s %s:%d %s", f.From, f.File, f.LineNumber, f.Comment);
  std::string rows;
  for (const notewright::Record& r : f.CommentTable->Records) {
    if (!rows.empty()) rows += " / ";
    // The separator goes before each column but the first, giving "a2|warning|no place" for a row
    // of three.
    for (size_t i = 0; i < r.Columns.size(); ++i) rows += (i ? "|" : "") + r.Columns[i];
  }
  return Sprintf("%s table: %s", f.From, rows);
}

// Each Collect builds a new collector, so no findings carry over between calls. The directory does
// persist within a test, which lets a test put further files into the checkout before it collects.
class FindingsTest : public ::testing::Test {
 protected:
  // Reads `sarif` as a file and collects its findings; the checkout holds
  // src/a.js with the lines "line 1" ... "line 30".
  Result<std::vector<notewright::NotewrightIssue>> Collect(const std::string& sarif, Level min = Level::kNote) {
    std::string lines;
    for (int i = 1; i <= 30; ++i) lines += Sprintf("line %d\n", i);
    std::filesystem::create_directories(dir_.Path("repo/src"));
    dir_.Write("repo/src/a.js", lines);
    FindingCollector c({min, dir_.Path("repo"), "/scan/repo"});
    // Has to come before Add, which builds the comments complete but for their UIDs; a link base
    // set later would miss their texts.
    c.LinkLocationsTo(blobBase_);
    auto log = sarif::ReadLog(dir_.Write("in.sarif", sarif));
    if (!log) return Fail(log.error());
    // The short name given here, not the path in the temporary directory, starts the error texts,
    // so that tests can compare them whole.
    if (auto st = c.Add(*log, "in.sarif"); !st) return Fail(st.error());
    counts_ = c.Counts();
    std::vector<notewright::NotewrightIssue> findings = c.Findings();
    // Records takes the very list Findings returned, because the collector's own copies have no
    // UIDs yet and are matched to the findings by order.
    records_ = c.Records(findings);
    return findings;
  }

  std::vector<std::string> Shown(const std::string& sarif, Level min = Level::kNote) {
    auto got = Collect(sarif, min);
    // EXPECT rather than ASSERT, as the fatal form cannot be used in a function that returns a
    // value. After a failure the list stays empty and the caller's comparison goes on without
    // touching a missing result.
    EXPECT_TRUE(got) << got.error().Text();
    std::vector<std::string> out;
    if (got) {
      for (const auto& f : *got) out.push_back(Show(f));
    }
    return out;
  }

  sdk::testing::TempDir dir_;
  CollectCounts counts_;
  // Those of the last Collect that succeeded; a failing one returns before it sets them.
  std::vector<FindingRecord> records_;
  std::string blobBase_;  // links to the scanned commit, when a test sets it
};

// One run of tool T with `rules` and `results` (JSON texts) and extra members.
std::string Log(const std::string& results, const std::string& rules = "", const std::string& extra = "") {
  // `extra` brings whole members of the run without a trailing comma; the comma is added only when
  // there are some, so that the JSON stays valid either way. `rules` and `results` land inside
  // arrays and may list several objects separated by commas.
  return Sprintf(R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"T","rules":[%s]}},%s"results":[%s]}]})",
                 rules, extra.empty() ? "" : extra + ",", results);
}

// Gives a bare "locations" member without braces or commas, to be set into a result object: the
// caller writes the comma before it and the closing brace after it.
std::string At(std::string_view uri, int line, std::string_view base = "") {
  // The base is passed as an argument, not as part of the format, so the percent signs of
  // "%SRCROOT%" come through as they are. The same holds for "src%2Fa.js" as the uri below.
  std::string b = base.empty() ? "" : Sprintf(R"(,"uriBaseId":"%s")", base);
  return Sprintf(R"("locations":[{"physicalLocation":{"artifactLocation":{"uri":"%s"%s},"region":{"startLine":%d}}}])",
                 uri, b, line);
}

// Covers how level, rule, message and place are resolved, and which results become comments, table
// rows or nothing. No link base is set here, so locations in table rows appear as plain code
// spans.
TEST_F(FindingsTest, Corners) {
  struct Case {
    std::string name;
    std::string sarif;
    std::vector<std::string> want;
    // Last and with a default, so that only the case about levels has to give it.
    Level min = Level::kNote;
  };
  // The default level is "error" because a result without level or rule comes out as a warning:
  // seeing "Error" proves that the rule was found and its configuration used.
  const std::string helpRule = R"({"id":"R1","helpUri":"https://x.test/R1","defaultConfiguration":{"level":"error"},
                                   "messageStrings":{"m":{"text":"rule says {0}"}}})";
  const Case cases[] = {
      {"plain text, level and help link from the rule",
       Log(R"({"ruleId":"R1","message":{"text":"m"},)" + At("src/a.js", 3) + "}", helpRule),
       {"T src/a.js:3 **Error**: m\n\nRule: [`R1`](https://x.test/R1)"}},
      {"message id in the rule's strings, with arguments; rule found by index",
       Log(R"({"ruleIndex":0,"message":{"id":"m","arguments":["{1}"]},"level":"note",)" + At("src/a.js", 4) + "}",
           helpRule),
       {"T src/a.js:4 **Note**: rule says {1}\n\nRule: [`R1`](https://x.test/R1)"}},
      {"message id in the tool's global strings; no rule at all: warning",
       R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"T","globalMessageStrings":{"g":{"text":"{0}+{0}"}}}},
          "results":[{"message":{"id":"g","arguments":["x"]},)" +
           At("src/a.js", 5) + "}]}]}",
       {"T src/a.js:5 **Warning**: x+x"}},
      {"hierarchical rule id finds its rule",
       Log(R"({"ruleId":"R1/md5","message":{"text":"m"},)" + At("src/a.js", 3) + "}", helpRule),
       {"T src/a.js:3 **Error**: m\n\nRule: [`R1/md5`](https://x.test/R1)"}},
      {"a run's configuration override beats the rule's default",
       Log(R"({"ruleId":"R1","message":{"text":"m"},)" + At("src/a.js", 3) + "}", helpRule,
           R"("invocations":[{"ruleConfigurationOverrides":[{"descriptor":{"id":"R1"},"configuration":{"level":"note"}}]}])"),
       {"T src/a.js:3 **Note**: m\n\nRule: [`R1`](https://x.test/R1)"}},
      {"several runs of several tools, each with its table",
       R"({"version":"2.1.0","runs":[
           {"tool":{"driver":{"name":"A"}},"results":[{"ruleId":"a1","message":{"text":"ma"},)" +
           At("src/a.js", 1) +
           R"(},{"ruleId":"a2","message":{"text":"no place"}}]},
           {"tool":{"driver":{"name":"B"}},"results":[{"ruleId":"b1","message":{"text":"mb"},)" +
           At("src/a.js", 2) + R"(},{"ruleId":"b2","level":"error","message":{"text":"line\none"}}]}]})",
       {"A src/a.js:1 **Warning**: ma\n\nRule: `a1`", "B src/a.js:2 **Warning**: mb\n\nRule: `b1`",
        "A table: a2|warning|no place", "B table: b2|error|line one"}},
      {"uriBaseId through originalUriBaseIds to a file: URI in the scan root",
       Log(R"({"message":{"text":"m"},)" + At("a.js", 6, "SRC") + "}", "",
           R"("originalUriBaseIds":{"ROOT":{"uri":"file:///scan/repo/"},"SRC":{"uri":"src/","uriBaseId":"ROOT"}})"),
       {"T src/a.js:6 **Warning**: m"}},
      {"an unknown uriBaseId is the repository's root; %-escapes decoded",
       Log(R"({"message":{"text":"m"},)" + At("src%2Fa.js", 7, "%SRCROOT%") + "}"),
       {"T src/a.js:7 **Warning**: m"}},
      {"the artifact by index",
       Log(R"({"message":{"text":"m"},"locations":[{"physicalLocation":{"artifactLocation":{"index":0},
           "region":{"startLine":8}}}]})",
           "", R"("artifacts":[{"location":{"uri":"file:///scan/repo/src/a.js"}}])"),
       {"T src/a.js:8 **Warning**: m"}},
      {"outside the repository, without a region, without a location: table rows",
       Log(R"({"ruleId":"x","message":{"text":"out"},)" + At("file:///usr/include/stdio.h", 9) + R"(},
           {"ruleId":"y","message":{"text":"whole file"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/a.js"}}}]},
           {"ruleId":"z","message":{"text":"nowhere"},"locations":[{"logicalLocations":[{"name":"f"}]}]},
           {"ruleId":"z","message":{"text":"nowhere"}})"),
       {"T table: x|warning|`file:///usr/include/stdio.h`: out / y|warning|`src/a.js`: whole file / "
        "z|warning|nowhere"}},
      {"levels below the minimum, kinds that are no problem, suppressed and absent results are left out",
       Log(R"({"message":{"text":"note"},"level":"note",)" + At("src/a.js", 1) + R"(},
           {"message":{"text":"none"},"level":"none",)" +
           At("src/a.js", 1) + R"(},
           {"message":{"text":"pass"},"kind":"pass","level":"error",)" +
           At("src/a.js", 1) + R"(},
           {"message":{"text":"review"},"kind":"review",)" +
           At("src/a.js", 1) + R"(},
           {"message":{"text":"suppressed"},"level":"error","suppressions":[{"kind":"inSource"}],)" +
           At("src/a.js", 1) + R"(},
           {"message":{"text":"gone"},"level":"error","baselineState":"absent",)" +
           At("src/a.js", 1) + R"(},
           {"message":{"text":"under review"},"level":"error","suppressions":[{"status":"underReview"}],)" +
           At("src/a.js", 2) + R"(},
           {"message":{"text":"warned"},)" +
           At("src/a.js", 3) + "}"),
       {"T src/a.js:2 **Error**: under review", "T src/a.js:3 **Warning**: warned"},
       Level::kWarning},
  };
  for (const Case& c : cases) {
    // The order counts too: review comments as read, then one table per tool. The case's name is
    // printed on failure, as the line number is the same for all.
    EXPECT_THAT(Shown(c.sarif, c.min), ElementsAreArray(c.want)) << c.name;
  }
}

// Covers texts that need more than the result itself: rules of extensions, Markdown message
// strings, links, fixes and the lines of the checked-out file.
TEST_F(FindingsTest, TextsFromTheRunsMetadataAndTheCheckout) {
  struct Case {
    std::string name;
    std::string sarif;
    std::vector<std::string> want;
  };
  // The asterisks in the title check that plain text is escaped before it goes into a Markdown
  // comment.
  const std::string extension = R"("extensions":[{"name":"plug","rules":[{"id":"7",
      "shortDescription":{"text":"Seven *things*"},"defaultConfiguration":{"level":"error"}}]}])";
  const std::string related = R"("relatedLocations":[
      {"id":4,"physicalLocation":{"artifactLocation":{"uri":"src/a.js"},"region":{"startLine":12}}},
      {"id":5,"physicalLocation":{"artifactLocation":{"uri":"file:///elsewhere/b.js"},"region":{"startLine":1}}}])";
  const std::string fix = R"("fixes":[{"artifactChanges":[{"artifactLocation":{"uri":"src/a.js"},
      "replacements":[{"deletedRegion":{"startLine":5,"startColumn":1,"endColumn":5},"insertedContent":{"text":"LINE"}}]}]}])";
  const Case cases[] = {
      {"a plug-in's rule: its default level, and its title after an opaque id",
       R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"T"},)" + extension + R"(},
          "results":[{"rule":{"id":"7","toolComponent":{"index":0}},"message":{"text":"m"},)" +
           At("src/a.js", 3) + "}]}]}",
       {"T src/a.js:3 **Error**: m\n\nRule: `7` \xE2\x80\x94 Seven \\*things\\*"}},
      {"Markdown from the rule's strings, arguments inserted as text",
       Log(R"({"ruleId":"R","level":"note","message":{"id":"m","arguments":["a*b"]},)" + At("src/a.js", 4) + "}",
           R"({"id":"R","messageStrings":{"m":{"text":"t {0}","markdown":"**{0}** is *bad*"}}})"),
       {"T src/a.js:4 **Note**: **a\\*b** is *bad*\n\nRule: `R`"}},
      {"links to related locations on the scanned commit; one outside the repository is text",
       Log(R"x({"message":{"text":"see [here](4) and [there](5)"},)x" + At("src/a.js", 2) + "," + related + "}"),
       {"T src/a.js:2 **Warning**: see [here](https://github.com/acme/widgets/blob/abc/src/a.js#L12) and there"}},
      {"a region of character offsets only: its line from the checkout",
       Log(R"({"message":{"text":"m"},"locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/a.js"},
           "region":{"charOffset":14,"charLength":4}}}]})"),
       {"T src/a.js:3 **Warning**: m"}},
      {"a fix on the commented line",
       Log(R"({"message":{"text":"m"},)" + At("src/a.js", 5) + "," + fix + "}"),
       {"T src/a.js:5 **Warning**: m\n\n```suggestion\nLINE 5\n```"}},
      {"a table row: the rule id escaped, Markdown that fits, a fix in words",
       Log(R"({"ruleId":"*x*","message":{"text":"a | b","markdown":"`a | b`"},)" + fix + "}"),
       {"T table: \\*x\\*|warning|`a | b` A fix is offered that changes `src/a.js` line 5."}},
  };
  // Must be set before the first Collect, which passes it on to its collector.
  blobBase_ = "https://github.com/acme/widgets/blob/abc";
  for (const Case& c : cases) {
    EXPECT_THAT(Shown(c.sarif), ElementsAreArray(c.want)) << c.name;
  }
  // A tool's name in its table's description is text.
  auto tables = Collect(
      R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"<T>"}},"results":[{"message":{"text":"m"}}]}]})");
  ASSERT_TRUE(tables);
  // The only result has no location, so the table is the first finding. Escaping "<" is enough to
  // stop a tag, so ">" stays as it is.
  EXPECT_EQ(tables->at(0).CommentTable->Description, "&lt;T> results without a file and line in this repository");
}

TEST_F(FindingsTest, BrokenReferencesNameTheJSONPath) {
  struct Case {
    std::string sarif;
    std::string want;
  };
  // Paths count from 0, and the first case puts a sound result before the broken one to show that
  // the index is the result's own. The uriBaseId case is the shortest possible loop, a base that
  // names itself.
  const Case cases[] = {
      {Log(R"({"message":{"text":"m"}},{"ruleIndex":2,"message":{"text":"m"}})", R"({"id":"R"})"),
       "in.sarif: runs[0].results[1].ruleIndex: 2 names no rule of T (1 rule)"},
      {Log(R"({"ruleId":"R","message":{"id":"nope"}})", R"({"id":"R"})"),
       "in.sarif: runs[0].results[0].message.id: \"nope\" is in neither the rule's messageStrings nor the tool's "
       "globalMessageStrings"},
      {Log(R"({"message":{"text":"m"},"locations":[{"physicalLocation":{"artifactLocation":{"index":3}}}]})"),
       "in.sarif: runs[0].results[0].locations[0].physicalLocation.artifactLocation: index 3 names no artifact "
       "with a uri in run.artifacts"},
      {Log(R"({"message":{"text":"m"},)" + At("a", 1, "A") + "}", "",
           R"("originalUriBaseIds":{"A":{"uri":"x/","uriBaseId":"A"}})"),
       "in.sarif: runs[0].results[0].locations[0].physicalLocation.artifactLocation: uriBaseId \"A\" leads back "
       "to itself through originalUriBaseIds"},
      {Log(R"({"message":{"text":"m"},"rule":{"id":"R","toolComponent":{"index":0}}})"),
       "in.sarif: runs[0].results[0].rule.toolComponent.index: 0 names no entry of tool.extensions (0 entries)"},
  };
  for (const Case& c : cases) {
    auto got = Collect(c.sarif);
    // Fatal, since the error text on the next line can be read only from a failed result. The
    // wanted text serves as the case's name.
    ASSERT_FALSE(got) << c.want;
    EXPECT_EQ(got.error().Text(), c.want);
  }
}

TEST_F(FindingsTest, UIDsAreUniqueAndStable) {
  // Results 0 and 1: one rule on lines with the same text; 3 and 4: the same
  // partial fingerprint. Each pair is told apart by its lines' texts and
  // neighbours, in whatever order the results come; the others have their
  // identity to themselves and keep the plain form.
  std::filesystem::create_directories(dir_.Path("repo/src"));
  dir_.Write("repo/src/b.js", "a();\nsame\nb();\nother\nc();\nsame\nd();\n");
  // Result 5 shares its partial fingerprint with 3 and 4 but also has a full one, which takes
  // precedence in the hash and sets it apart. Result 2 is on the same line as 3 yet is identified
  // by the line's text, not by a fingerprint.
  const std::string results[] = {
      R"({"ruleId":"R","message":{"text":"m"},)" + At("src/b.js", 2) + "}",
      R"({"ruleId":"R","message":{"text":"m"},)" + At("src/b.js", 6) + "}",
      R"({"ruleId":"R","message":{"text":"m"},)" + At("src/b.js", 4) + "}",
      R"({"ruleId":"R","message":{"text":"m"},"partialFingerprints":{"h/v1":"abc"},)" + At("src/b.js", 4) + "}",
      R"({"ruleId":"R","message":{"text":"m"},"partialFingerprints":{"h/v1":"abc"},)" + At("src/b.js", 9) + "}",
      R"({"ruleId":"R","message":{"text":"m"},"fingerprints":{"f":"1"},"partialFingerprints":{"h/v1":"abc"},)" +
          At("src/b.js", 4) + "}",
  };
  // Collects the results in the given order and returns their UIDs by index in `results`, so that
  // lists from different orders can be compared directly. Results left out of `order` keep an
  // empty string.
  auto uidsInOrder = [&](const std::vector<size_t>& order) {
    std::string joined;
    for (size_t i : order) joined += (joined.empty() ? "" : ",") + results[i];
    auto got = Collect(Log(joined));
    EXPECT_TRUE(got) << got.error().Text();
    std::vector<std::string> uids(std::size(results));
    // Comments come in the order read, so the k-th finding belongs to result order[k]. This works
    // because every result here has a file and line and none becomes a table row.
    for (size_t k = 0; got && k < order.size(); ++k) uids[order[k]] = (*got)[k].UID;
    return uids;
  };
  const std::vector<std::string> uids = uidsInOrder({0, 1, 2, 3, 4, 5});
  EXPECT_EQ(uidsInOrder({5, 4, 3, 2, 1, 0}), uids);
  EXPECT_EQ(uidsInOrder({1, 3, 5, 0, 2, 4}), uids);
  const std::string plain = "R:src/b.js:[0-9a-f]{16}";
  // The pattern has to match the whole UID, so this also proves that no "#" suffix was added.
  for (size_t i : {2, 5}) EXPECT_THAT(uids[i], MatchesRegex(plain)) << i;
  for (auto [a, b] : {std::pair(0, 1), std::pair(3, 4)}) {
    EXPECT_THAT(uids[a], MatchesRegex(plain + "#[0-9a-f]{16}"));
    EXPECT_THAT(uids[b], MatchesRegex(plain + "#[0-9a-f]{16}"));
    // "R:src/b.js:" is 11 characters and the hash 16, so the first 27 are the plain UID without
    // its suffix.
    EXPECT_EQ(uids[a].substr(0, 27), uids[b].substr(0, 27)) << "one identity, told apart after the #";
    EXPECT_NE(uids[a], uids[b]);
  }
  EXPECT_EQ(std::set<std::string>(uids.begin(), uids.end()).size(), uids.size());
  // One of the pair fixed: the other has its identity to itself again.
  EXPECT_EQ(uidsInOrder({1, 2})[1], uids[0].substr(0, 27));
}

TEST_F(FindingsTest, RealESLintOutput) {
  // ESLint's formatter writes absolute file: URIs of the folder it ran in.
  auto log = sarif::ReadLog(TestData("eslint/eslint.sarif"));
  ASSERT_TRUE(log) << log.error().Text();
  // One log is read once and collected twice, each time by a new collector, as the minimum level
  // is fixed at construction.
  for (Level min : {Level::kNote, Level::kError}) {
    // The scan root is the folder named in the log's URIs and need not exist; the lines are read
    // from the sample kept with the test data.
    FindingCollector c({min, TestData("eslint/sample"), "/tmp/notewright-eslint-sample"});
    ASSERT_TRUE(c.Add(*log, "eslint.sarif"));
    std::vector<std::string> shown;
    std::vector<std::string> uids;
    for (const auto& f : c.Findings()) {
      shown.push_back(Show(f));
      uids.push_back(f.UID);
    }
    if (min == Level::kError) {
      EXPECT_THAT(shown, ElementsAre("ESLint src/app.js:19 **Error**: 'unused' is assigned a value but never used.\n\n"
                                     "Rule: [`no-unused-vars`](https://eslint.org/docs/latest/rules/no-unused-vars)",
                                     "ESLint src/app.js:20 **Error**: 'formatTotal' is not defined.\n\n"
                                     "Rule: [`no-undef`](https://eslint.org/docs/latest/rules/no-undef)"));
      // The checks below index into the longer list that only the lower minimum level gives.
      continue;
    }
    // The eqeqeq result under eslint-disable-next-line is suppressed.
    ASSERT_EQ(shown.size(), 5u);
    EXPECT_EQ(shown[0],
              "ESLint src/app.js:4 **Warning**: Unexpected var, use let or const instead.\n\n"
              "Rule: [`no-var`](https://eslint.org/docs/latest/rules/no-var)");
    EXPECT_EQ(c.Counts().suppressed, 1);
    // Lines 4 and 13 both read "var sum = 0;": their neighbours tell them apart.
    EXPECT_THAT(uids[0], MatchesRegex("no-var:src/app.js:[0-9a-f]{16}#[0-9a-f]{16}"));
    EXPECT_THAT(uids[2], MatchesRegex("no-var:src/app.js:[0-9a-f]{16}#[0-9a-f]{16}"));
    // "no-var:src/app.js:" is 18 characters and the hash 16; the 35th is the "#", so the two UIDs
    // differ only after it.
    EXPECT_EQ(uids[0].substr(0, 35), uids[2].substr(0, 35));
    EXPECT_NE(uids[0], uids[2]);
    // No suffix here: only results that became comments compete for a UID, and no other one shares
    // this identity.
    EXPECT_THAT(uids[1], MatchesRegex("eqeqeq:src/app.js:[0-9a-f]{16}"));
  }
}

TEST_F(FindingsTest, TheStandardsSamples) {
  auto with = sarif::ReadLog(TestData("standard/minimal-recommended-with-source.sarif.json"));
  auto without = sarif::ReadLog(TestData("standard/minimal-recommended-without-source.sarif.json"));
  ASSERT_TRUE(with && without);
  // Neither root exists, so the comment has to come out right without the source file.
  FindingCollector c({Level::kNote, dir_.Path("none"), dir_.Path("none")});
  ASSERT_TRUE(c.Add(*with, "with"));
  // Findings add up over several Add calls on one collector; the second log's tool gets its own
  // table after the first log's comment.
  ASSERT_TRUE(c.Add(*without, "without"));
  std::vector<std::string> shown;
  for (const auto& f : c.Findings()) shown.push_back(Show(f));
  EXPECT_THAT(shown,
              ElementsAre("CodeScanner src/collections/list.cpp:15 **Warning**: Variable \"count\" was used without "
                          "being initialized.\n\nRule: `C2001`",
                          "BinaryScanner table: B6412|warning|The insecure method \"Crypto.Sha1.Encrypt\" should not "
                          "be used."));
  const auto findings = c.Findings();
  // A table's UID is made from the tool's name and holds nothing of its rows, unlike the hashed
  // UIDs of review comments.
  EXPECT_EQ(findings[1].UID, "BinaryScanner:results-without-a-line");
  EXPECT_EQ(findings[1].CommentTable->Heads, (std::vector<std::string>{"Rule", "Level", "Message"}));
}

// Every finding and every table row comes with where it is, how severe it
// is and its plain text, the review comments with their UIDs.
TEST_F(FindingsTest, RecordsOfEveryFinding) {
  const std::string rule = R"({"id":"R1","shortDescription":{"text":"No magic."}})";
  // Used twice below: the repeated row is dropped, and its record with it.
  const std::string outside =
      R"({"ruleId":"R3","level":"note","message":{"text":"old"},"locations":[{"physicalLocation":)"
      R"({"artifactLocation":{"uri":"https://x.test/lib.js"},"region":{"startLine":2}}}]})";
  auto findings = Collect(
      Log(R"({"ruleId":"R1","level":"error","message":{"text":"**not** markdown"},"locations":[{"physicalLocation":)"
          R"({"artifactLocation":{"uri":"src/a.js"},"region":{"startLine":3,"endLine":5}}}]},)"
          R"({"ruleId":"R2","level":"warning","message":{"text":"whole file"},"locations":[{"physicalLocation":)"
          R"({"artifactLocation":{"uri":"src/a.js"}}}]},)" +
              outside + "," + outside,
          rule));
  ASSERT_TRUE(findings) << findings.error().Text();
  // Four results give one comment and one table, whose two rows bring the records to three.
  ASSERT_EQ(findings->size(), 2u);
  std::vector<std::string> shown;
  for (const FindingRecord& r : records_) {
    shown.push_back(Sprintf("%s|%s %s (%s) %s %s:%d-%d %s", r.uid, r.tool, r.ruleId, r.ruleTitle, LevelName(r.level),
                            r.file, r.line, r.endLine, r.message));
  }
  EXPECT_THAT(shown,
              ElementsAre((*findings)[0].UID + "|T R1 (No magic.) error src/a.js:3-5 **not** markdown",
                          "|T R2 () warning src/a.js:0-0 whole file", "|T R3 () note :0-0 https://x.test/lib.js: old"));
}

}  // namespace
}  // namespace nw::importer
