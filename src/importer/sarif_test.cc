/*
 * Checks ReadLog from outside, through files on disk. Sample logs from the source tree must load
 * with the expected values, a table of broken logs must each give an error that starts with the
 * file's path and holds the expected text, and a log full of unlisted keys must still load. The
 * broken and padded logs are written to a temporary directory first, because ReadLog takes a path
 * and not a text.
 */
#include "importer/sarif.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "sdk/test_support.h"

namespace nw::importer::sarif {
namespace {

// Without NW_SOURCE_DIR the path is relative to the working directory, so the tests then have to
// be started at the top of the source tree.
std::string TestData(std::string_view name) {
  const char* src = std::getenv("NW_SOURCE_DIR");
  return std::string(src ? src : ".") + "/src/importer/testdata/" + std::string(name);
}

TEST(SarifTest, ReadsTheStandardsSamples) {
  auto log = ReadLog(TestData("standard/minimal-recommended-with-source.sarif.json"));
  // An ASSERT, since the lines below dereference the log. The streamed text is evaluated only on
  // failure, so error() is not asked of a successful read.
  ASSERT_TRUE(log) << log.error().Text();
  ASSERT_EQ(log->Runs.size(), 1u);
  const sarif::Run& run = log->Runs[0];
  EXPECT_EQ(run.Tool->Driver->Name, "CodeScanner");
  ASSERT_EQ(run.Tool->Driver->Rules.size(), 1u);
  EXPECT_EQ(run.Tool->Driver->Rules[0].MessageStrings.at("default").Text,
            "Variable \"{0}\" was used without being initialized.");
  ASSERT_EQ(run.Results.size(), 1u);
  const sarif::Result& r = run.Results[0];
  EXPECT_EQ(r.RuleId, "C2001");
  EXPECT_EQ(r.RuleIndex, 0);
  // This sample has no text of its own: its id "default" and ruleIndex 0 lead to the template
  // checked above, and "count" fills its {0}.
  EXPECT_FALSE(r.Message->Text);
  EXPECT_EQ(r.Message->Id, "default");
  EXPECT_EQ(r.Message->Arguments, std::vector<std::string>{"count"});
  const ArtifactLocation& loc = *r.Locations[0].PhysicalLocation->ArtifactLocation;
  EXPECT_EQ(*loc.Uri, "src/collections/list.cpp");
  EXPECT_EQ(loc.UriBaseId, "SRCROOT");
  EXPECT_EQ(*r.Locations[0].PhysicalLocation->Region->StartLine, 15);

  // These samples only have to load; their content is not compared.
  for (std::string_view other : {"standard/minimal-valid.sarif.json",
                                 "standard/minimal-recommended-without-source.sarif.json", "eslint/eslint.sarif"}) {
    auto l = ReadLog(TestData(other));
    EXPECT_TRUE(l) << other << ": " << l.error().Text();
  }
}

TEST(SarifTest, MalformedLogsNameTheFileAndTheJSONPath) {
  sdk::testing::TempDir dir;
  const std::string run = R"("tool":{"driver":{"name":"T"}})";
  auto log = [&](const std::string& results) {
    // Wraps one or more results, separated by commas, in a valid run, so that a row's only fault
    // lies in the results it passes.
    return R"({"version":"2.1.0","runs":[{)" + run + R"(,"results":[)" + results + "]}]}";
  };
  struct Case {
    std::string name;
    std::string text;
    std::string want;  // after "<path>: "
  };
  // Some rows fail while decoding and others in FirstFault. A row that expects just a JSON path,
  // such as fraction-index, leaves the wording of the message open.
  const Case cases[] = {
      {"not-json", "{\"version\": \"2.1.0\", \"runs\": [", "invalid JSON"},
      {"empty", "", "invalid JSON"},
      {"no-version", R"({"runs":[]})", "version: missing; a SARIF log names its version"},
      {"old-version", R"({"version":"2.0.0","runs":[]})",
       "version: \"2.0.0\" is not supported; this program reads SARIF 2.1.0"},
      {"runs-object", R"({"version":"2.1.0","runs":{}})", "cannot read JSON object into runs: expected an array"},
      {"no-tool", R"({"version":"2.1.0","runs":[{"results":[]}]})", "runs[0].tool: missing"},
      {"no-driver", R"({"version":"2.1.0","runs":[{"tool":{}}]})", "runs[0].tool.driver: missing"},
      {"nameless-driver", R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":""}}}]})",
       "runs[0].tool.driver.name: missing or empty"},
      {"no-message", log(R"({"message":{"text":"ok"}},{"ruleId":"R"})"), "runs[0].results[1].message: missing"},
      {"empty-message", log(R"({"message":{"arguments":["a"]}})"),
       "runs[0].results[0].message: a message needs \"text\" or \"id\""},
      {"bad-level", log(R"({"message":{"text":"m"},"level":"fatal"})"),
       "runs[0].results[0].level: \"fatal\" is not a level"},
      {"line-as-text",
       log(R"({"message":{"text":"m"},"locations":[{"physicalLocation":{"region":{"startLine":"7"}}}]})"),
       "cannot read JSON string into runs[0].results[0].locations[0].physicalLocation.region.startLine: expected a "
       "64-bit integer"},
      {"line-zero", log(R"({"message":{"text":"m"},"locations":[{"physicalLocation":{"region":{"startLine":0}}}]})"),
       "runs[0].results[0].locations[0].physicalLocation.region.startLine: 0 is not a line number"},
      {"fraction-index", log(R"({"message":{"text":"m"},"ruleIndex":1.5})"), "runs[0].results[0].ruleIndex"},
      {"index-below", log(R"({"message":{"text":"m"},"ruleIndex":-2})"),
       "runs[0].results[0].ruleIndex: -2 is below -1"},
      {"arguments-numbers", log(R"({"message":{"text":"m","arguments":[1]}})"),
       "runs[0].results[0].message.arguments[0]"},
      {"rule-level", R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"T","rules":[{"id":"R",
         "defaultConfiguration":{"level":"high"}}]}}}]})",
       "runs[0].tool.driver.rules[0].defaultConfiguration.level: \"high\" is not a level"},
  };
  for (const Case& c : cases) {
    const std::string path = dir.Write(c.name + ".sarif", c.text);
    auto got = ReadLog(path);
    ASSERT_FALSE(got) << c.name;
    // The path must open the message, while the expected text may stand anywhere after it.
    EXPECT_TRUE(got.error().Text().starts_with(path + ": ")) << c.name << ": " << got.error().Text();
    EXPECT_NE(got.error().Text().find(c.want), std::string::npos) << c.name << ": " << got.error().Text();
  }

  // ReadLog passes a read error on without adding the path, so this proves that the error already
  // names the file.
  auto missing = ReadLog(dir.Path("none.sarif"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().Text().find("none.sarif"), std::string::npos);
}

TEST(SarifTest, UnknownPropertiesAndNullsAreIgnored) {
  sdk::testing::TempDir dir;
  // Unlisted keys appear at several depths and with values of many kinds, and "results2" shows
  // that a key must match in full. The null ruleId must read like an absent one and leave the
  // member empty.
  const std::string path = dir.Write("x.sarif", R"({"version":"2.1.0","$schema":"x","inlineExternalProperties":[1],
    "runs":[{"tool":{"driver":{"name":"T","properties":{"tags":[{"deep":[null]}]}},"extra":1},
      "results":[{"message":{"text":"m","markdown":"**m**"},"ruleId":null,"rank":42.5,
        "codeFlows":[{"threadFlows":[]}],"locations":[{"physicalLocation":{"region":{"startLine":3,
        "startColumn":1,"snippet":{"text":"x","rendered":{}}}}}]}],"results2":"ignored"}]})");
  auto log = ReadLog(path);
  ASSERT_TRUE(log) << log.error().Text();
  EXPECT_EQ(*log->Runs[0].Results[0].Message->Text, "m");
  EXPECT_EQ(log->Runs[0].Results[0].RuleId, "");
}

}  // namespace
}  // namespace nw::importer::sarif
