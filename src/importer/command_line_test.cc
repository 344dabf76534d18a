#include "importer/command_line.h"

#include <gtest/gtest.h>

namespace nw::importer {
namespace {

using Outcome = ParsedCommandLine::Outcome;

TEST(CommandLineTest, OptionsBeforeFiles) {
  auto p = ParseCommandLine({"--out",
                             "state.json",
                             "-min-level=error",
                             "--fail-level",
                             "warning",
                             "--repo",
                             "acme/service",
                             "--pr",
                             "7",
                             "--branch=b",
                             "--api-url",
                             "https://x.test",
                             "--token-env",
                             "TOK",
                             "--root",
                             "r",
                             "--scan-root",
                             "/src",
                             "--batch-review=false",
                             "a.sarif",
                             "b.sarif"});
  ASSERT_EQ(p.outcome, Outcome::kRun) << p.error;
  const Options& o = p.options;
  EXPECT_EQ(o.out, "state.json");
  EXPECT_EQ(o.minLevel, Level::kError);
  EXPECT_EQ(o.failLevel, Level::kWarning);
  EXPECT_EQ(o.context.repo, "acme/service");
  EXPECT_EQ(o.context.pr, "7");
  EXPECT_EQ(o.context.branch, "b");
  EXPECT_EQ(o.context.apiUrl, "https://x.test");
  EXPECT_EQ(o.context.tokenEnv, "TOK");
  EXPECT_EQ(o.root, "r");
  EXPECT_EQ(o.scanRoot, "/src");
  EXPECT_FALSE(o.batchReview);
  EXPECT_EQ(o.files, (std::vector<std::string>{"a.sarif", "b.sarif"}));

  auto defaults = ParseCommandLine({"x.sarif"});
  ASSERT_EQ(defaults.outcome, Outcome::kRun);
  EXPECT_EQ(defaults.options.minLevel, Level::kNote);
  EXPECT_EQ(defaults.options.failLevel, Level::kNone);
  EXPECT_EQ(defaults.options.context.tokenEnv, "GITHUB_TOKEN");
  EXPECT_TRUE(defaults.options.batchReview);
  EXPECT_TRUE(defaults.options.out.empty());

  EXPECT_EQ(ParseCommandLine({"--help"}).outcome, Outcome::kHelp);
  EXPECT_EQ(ParseCommandLine({"-h", "x.sarif"}).outcome, Outcome::kHelp);
  EXPECT_EQ(ParseCommandLine({"--", "-odd-name.sarif"}).options.files, std::vector<std::string>{"-odd-name.sarif"});
}

TEST(CommandLineTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  const Case cases[] = {
      {{}, "no SARIF file given"},
      {{"--out", "s.json"}, "no SARIF file given"},
      {{"--colour", "x.sarif"}, "flag provided but not defined: -colour"},
      {{"--out"}, "flag needs an argument: -out"},
      {{"--min-level", "info", "x.sarif"}, "--min-level: \"info\" is not note, warning or error"},
      {{"--min-level", "none", "x.sarif"}, "--min-level: \"none\" is not note, warning or error"},
      {{"--fail-level", "warn", "x.sarif"}, "--fail-level: \"warn\" is not none, note, warning or error"},
      {{"--batch-review=maybe", "x.sarif"}, "invalid boolean value \"maybe\" for -batch-review: parse error"},
      {{"--token-env=", "x.sarif"}, "--token-env: the name of a variable is needed"},
      {{"x.sarif", "--out", "s.json"}, "--out: options go before the SARIF files"},
  };
  for (const Case& c : cases) {
    auto p = ParseCommandLine(c.args);
    EXPECT_EQ(p.outcome, Outcome::kError) << c.want;
    EXPECT_EQ(p.error, c.want);
  }
  EXPECT_TRUE(UsageText().starts_with("Usage: notewright-import [options] SARIF_FILE...\n"));
}

}  // namespace
}  // namespace nw::importer
