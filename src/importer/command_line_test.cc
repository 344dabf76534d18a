/*
 * Pins how ParseCommandLine sorts arguments into options and files, the exact errors it gives, and
 * where CheckOutPath lets the state file go. The parsing tests hand over argument lists without
 * the program path and look at the outcome as well as the options or the error that go with it.
 * The path test does no parsing: it fills an Options by hand and pairs it with a made-up
 * environment, so a token or a workspace can be there or not without touching the process's own
 * variables.
 */
#include "importer/command_line.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "base/format.h"
#include "base/test_files.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

using Outcome = ParsedCommandLine::Outcome;

// One call mixes the spellings that must mean the same: one dash or two, and a value after a blank
// or joined by an equals sign. No "--" is needed, as a.sarif, the first argument that is neither
// an option nor a value, starts the files.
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

  // Help needs no SARIF file, so it must win over the error for a missing one; a file after it
  // changes nothing.
  EXPECT_EQ(ParseCommandLine({"--help"}).outcome, Outcome::kHelp);
  EXPECT_EQ(ParseCommandLine({"-h", "x.sarif"}).outcome, Outcome::kHelp);
}

// After "--" every argument is a file, however much it looks like an option:
// the action passes the names a glob matched there, and a fork can name its
// files.
TEST(CommandLineTest, FilesAfterTheEndOfOptions) {
  struct Case {
    std::string name;
    std::vector<std::string> args;
    std::vector<std::string> files;
    std::string out;
  };
  // A "--" where an option could stand ends the options, but one where a value is due is that
  // value. So {"--out", "--", "a.sarif"} gives out "--" and takes a.sarif as an ordinary first
  // file, while {"--", "--"} gives one file named "--". --batch-review does not take the next
  // argument as its value, so the "--" behind it still ends the options.
  const Case cases[] = {
      {"names that look like options",
       {"--", "--out=x.sarif", "--help=.sarif", "-h", "-"},
       {"--out=x.sarif", "--help=.sarif", "-h", "-"},
       ""},
      {"options before the end", {"--out", "s.json", "--token-env=T", "--", "-x.sarif"}, {"-x.sarif"}, "s.json"},
      {"a switch before the end", {"--batch-review", "--", "--pr=1"}, {"--pr=1"}, ""},
      {"a file named --", {"--", "--"}, {"--"}, ""},
      {"a -- taken as --out's value", {"--out", "--", "a.sarif"}, {"a.sarif"}, "--"},
      {"a -- joined to --out", {"--out=--", "--", "-a.sarif"}, {"-a.sarif"}, "--"},
  };
  for (const Case& c : cases) {
    auto p = ParseCommandLine(c.args);
    ASSERT_EQ(p.outcome, Outcome::kRun) << c.name << ": " << p.error;
    EXPECT_EQ(p.options.files, c.files) << c.name;
    EXPECT_EQ(p.options.out, c.out) << c.name;
  }
}

TEST(CommandLineTest, UsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string want;
  };
  // An unknown flag is named with its dashes but without its value, so "--colour=red" is reported
  // as --colour. "none" is refused for --min-level yet listed for --fail-level, where it means no
  // gate. In {"--out", "--", "-x.sarif"} the "--" is used up as the value of --out, so -x.sarif is
  // still read as a flag; in {"x.sarif", "--", "-y.sarif"} it follows a file and is itself the
  // option that comes too late.
  const Case cases[] = {
      {{}, "no SARIF file given"},
      {{"--out", "s.json"}, "no SARIF file given"},
      // A flag is named as it was given.
      {{"--colour", "x.sarif"}, "flag provided but not defined: --colour"},
      {{"--colour=red", "x.sarif"}, "flag provided but not defined: --colour"},
      {{"-colour", "x.sarif"}, "flag provided but not defined: -colour"},
      {{"--out"}, "flag needs an argument: --out"},
      {{"-out"}, "flag needs an argument: -out"},
      {{"--min-level", "info", "x.sarif"}, "--min-level: \"info\" is not note, warning or error"},
      {{"--min-level", "none", "x.sarif"}, "--min-level: \"none\" is not note, warning or error"},
      {{"--fail-level", "warn", "x.sarif"}, "--fail-level: \"warn\" is not none, note, warning or error"},
      {{"--batch-review=maybe", "x.sarif"}, "invalid boolean value \"maybe\" for --batch-review: parse error"},
      {{"--token-env=", "x.sarif"}, "--token-env: the name of a variable is needed"},
      {{"x.sarif", "--out", "s.json"}, "--out: options go before the SARIF files"},
      // Without "--" a file's name is read as what it looks like.
      {{"--out=x.sarif"}, "no SARIF file given"},
      {{"--out", "--", "-x.sarif"}, "flag provided but not defined: -x.sarif"},
      {{"x.sarif", "--", "-y.sarif"}, "--: options go before the SARIF files"},
      {{"--"}, "no SARIF file given"},
  };
  for (const Case& c : cases) {
    auto p = ParseCommandLine(c.args);
    EXPECT_EQ(p.outcome, Outcome::kError) << c.want;
    EXPECT_EQ(p.error, c.want);
  }
  EXPECT_TRUE(UsageText().starts_with("Usage: notewright-import [options] [--] SARIF_FILE...\n"));
}

// The state file holds the token: with one in hand it never goes into the
// checkout or the workspace, however its path is written, where a later step
// could upload it; without one, or outside both, anywhere goes.
TEST(CommandLineTest, StateFileWithATokenStaysOutOfTheCheckoutAndTheWorkspace) {
  namespace fs = std::filesystem;
  sdk::testing::TempDir dir;
  const std::string ws = dir.Path("ws");
  const std::string root = dir.Path("root");
  const std::string away = dir.Path("away");
  // The name ws-other starts with ws, so a check that compared the paths as plain text would take
  // it for a folder inside the workspace. The folders are really made because links are followed
  // only through existing ones.
  for (const std::string& d : {ws + "/sub", root, away, dir.Path("ws-other")}) fs::create_directories(d);
  // Where the system makes no link (Wine, Windows without the right), the
  // case through it is left out.
  const bool linked = platform::testing::MakeSymlink(ws, dir.Path("to-ws"));
  // With neither --root nor a workspace the checkout is the current directory, so the expected
  // message has to name wherever the test happens to run.
  const std::string cwd = fs::current_path().string();
  // The message repeats the path as it was given, dots and all, and names the folder it would land
  // in separately.
  auto refused = [](const std::string& out, std::string_view what, const std::string& folder) {
    return Sprintf(
        "--out %s: the state file holds the token, and would put it into the %s (%s); choose a path "
        "outside it",
        out, what, folder);
  };

  using Vars = std::map<std::string, std::string, std::less<>>;
  const Vars job = {{"GITHUB_WORKSPACE", ws}, {"GITHUB_TOKEN", "ghs_secret"}};
  struct Case {
    std::string name;
    std::string out;
    std::string root;
    Vars env;
    std::string want;  // empty: allowed
    std::string tokenEnv = "GITHUB_TOKEN";
  };
  // Without --root the workspace is the checkout, so a path in ws is refused as "checkout"; with
  // --root elsewhere the same path is refused as "workspace". The path away/../ws/sub/./state.json
  // comes down to ws/sub/state.json once the dots are taken away, and to-ws/state.json looks
  // outside as written but lands in ws through the link. The folder ws/new does not exist, so the
  // answer cannot depend on the target folder being there.
  const Case cases[] = {
      {"outside", away + "/state.json", "", job, ""},
      {"beside the workspace, its name a prefix", dir.Path("ws-other/state.json"), "", job, ""},
      {"no --out", "", "", job, ""},
      {"in the workspace", ws + "/state.json", "", job, refused(ws + "/state.json", "checkout", ws)},
      {"in a folder of it not made yet", ws + "/new/state.json", "", job,
       refused(ws + "/new/state.json", "checkout", ws)},
      {"back into it by ..", away + "/../ws/sub/./state.json", "", job,
       refused(away + "/../ws/sub/./state.json", "checkout", ws)},
      {"through a link outside that leads in", dir.Path("to-ws/state.json"), "", job,
       refused(dir.Path("to-ws/state.json"), "checkout", ws)},
      {"the workspace itself", ws + "/", "", job, refused(ws + "/", "checkout", ws)},
      {"no token", ws + "/state.json", "", {{"GITHUB_WORKSPACE", ws}, {"GITHUB_TOKEN", ""}}, ""},
      {"the token in the variable --token-env names",
       ws + "/state.json",
       "",
       {{"GITHUB_WORKSPACE", ws}, {"T", "ghs_secret"}},
       refused(ws + "/state.json", "checkout", ws),
       "T"},
      {"another variable's token is not in hand",
       ws + "/state.json",
       "",
       {{"GITHUB_WORKSPACE", ws}, {"GITHUB_TOKEN", "ghs_secret"}},
       "",
       "T"},
      {"--root elsewhere: inside it", root + "/state.json", root, job, refused(root + "/state.json", "checkout", root)},
      {"--root elsewhere: the workspace still", ws + "/state.json", root, job,
       refused(ws + "/state.json", "workspace", ws)},
      {"--root elsewhere: outside both", away + "/state.json", root, job, ""},
      {"no workspace: the current directory",
       "state.json",
       "",
       {{"GITHUB_TOKEN", "ghs_secret"}},
       refused("state.json", "checkout", cwd)},
      {"no workspace: elsewhere", away + "/state.json", "", {{"GITHUB_TOKEN", "ghs_secret"}}, ""},
  };
  for (const Case& c : cases) {
    if (!linked && c.out == dir.Path("to-ws/state.json")) continue;
    Options o;
    o.out = c.out;
    o.root = c.root;
    o.context.tokenEnv = c.tokenEnv;
    // Holds the case by reference, which is enough as the lookup is used only within this pass of
    // the loop.
    Environment env = [&](std::string_view name) -> std::optional<std::string> {
      auto it = c.env.find(name);
      if (it == c.env.end()) return std::nullopt;
      return it->second;
    };
    Status st = CheckOutPath(o, env);
    if (c.want.empty()) {
      EXPECT_TRUE(st) << c.name << ": " << st.error().Text();
    } else {
      ASSERT_FALSE(st) << c.name;
      EXPECT_EQ(st.error().Text(), c.want) << c.name;
    }
  }
}

}  // namespace
}  // namespace nw::importer
