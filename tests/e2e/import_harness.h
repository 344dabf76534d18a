#pragma once
// What the end-to-end tests of notewright-import share: SARIF as a scanner
// writes it, and a fixture that runs the built importer (with the built
// notewright on PATH) as a GitHub Actions step would, against the fake
// GitHub, and collects its exit code, its output, the job summary and the
// step's outputs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "harness.h"

namespace nw::e2e {

namespace fs = std::filesystem;

// One scanner result: rule, line of src/a.cc (0: no location), message,
// level.
struct Hit {
  std::string rule;
  int line;
  std::string message;
  std::string level = "warning";
};

// SARIF in the way CodeQL writes it: paths relative to %SRCROOT%.
inline std::string Sarif(const std::vector<Hit>& hits) {
  std::string results;
  for (const Hit& h : hits) {
    if (!results.empty()) results += ",";
    std::string where = h.line == 0
                            ? ""
                            : Sprintf(R"(,"locations":[{"physicalLocation":{"artifactLocation":{"uri":"src/a.cc",)"
                                      R"("uriBaseId":"%%SRCROOT%%"},"region":{"startLine":%d,"startColumn":5}}}])",
                                      h.line);
    results += Sprintf(R"({"ruleId":%s,"level":%s,"message":{"text":%s}%s})", JSONText(h.rule), JSONText(h.level),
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
    std::string outputs;  // what the step wrote to GITHUB_OUTPUT
  };

  // What a run changes from the Actions job the other tests simulate.
  struct Step {
    std::string flags;
    // Variables set (a value) or unset (nullopt) on top of the job's own.
    std::map<std::string, std::optional<std::string>> env;
    std::string files;  // the SARIF arguments; empty: the file Import writes
    int limitSeconds = kRunLimitSeconds;
  };

  // The shell command that runs the importer as an Actions step would, with
  // notewright on PATH, reading `sarif` (as written by Import); standard
  // output and error go to `out`.
  std::string ImportCommand(const Step& step, const fs::path& out) const {
    std::map<std::string, std::optional<std::string>> vars = {
        {"GITHUB_REPOSITORY", "acme/widgets"},
        {"GITHUB_EVENT_PATH", (dir_ / "event.json").string()},
        {"GITHUB_API_URL", server_->ApiBaseURL()},
        {"GITHUB_TOKEN", std::string(kBotToken)},
        {"GITHUB_WORKSPACE", (dir_ / "repo").string()},
        {"GITHUB_STEP_SUMMARY", (dir_ / "summary.md").string()},
        {"GITHUB_OUTPUT", (dir_ / "outputs.txt").string()},
        {"TMPDIR", (dir_ / "tmp").string()},
        {"PATH", binary_.parent_path().string() + ":" + std::getenv("PATH")},
        {"GITHUB_ACTIONS", std::nullopt},
        {"GITHUB_HEAD_REF", std::nullopt},
    };
    for (const auto& [name, value] : step.env) vars[name] = value;
    // env takes its options before the assignments.
    std::string unset, set;
    for (const auto& [name, value] : vars) {
      if (value) {
        set += Sprint(" ", name, "=", ShellQuote(*value));
      } else {
        unset += " -u " + name;
      }
    }
    const std::string cmd = "env" + unset + set;
    const std::string files = step.files.empty() ? ShellQuote((dir_ / "results.sarif").string()) : step.files;
    return Sprint(cmd, " timeout -k 5 ", step.limitSeconds, " ", ShellQuote(importer_.string()), " ", step.flags, " ",
                  files, " > ", ShellQuote(out.string()), " 2>&1");
  }

  // Runs the importer on `sarif` and collects what it did.
  Outcome Import(const std::string& sarif, const std::string& flags = "") {
    Step step;
    step.flags = flags;
    return Import(sarif, step);
  }

  Outcome Import(const std::string& sarif, const Step& step) {
    Outcome o;
    const fs::path out = dir_ / "import.txt";
    const fs::path rc = dir_ / "import.rc";
    const fs::path summary = dir_ / "summary.md";
    EXPECT_TRUE(platform::WriteFileReplacing((dir_ / "results.sarif").string(), sarif));
    fs::remove(summary);
    fs::remove(dir_ / "outputs.txt");
    fs::remove(rc);
    const std::string cmd = ImportCommand(step, out) + "; echo $? > " + ShellQuote(rc.string());
    (void)std::system(cmd.c_str());
    if (auto code = platform::ReadFile(rc.string())) o.code = std::atoi(code->c_str());
    if (auto text = platform::ReadFile(out.string())) o.output = *text;
    if (auto text = platform::ReadFile(summary.string())) o.summary = *text;
    if (auto text = platform::ReadFile((dir_ / "outputs.txt").string())) o.outputs = *text;
    EXPECT_NE(o.code, kTimedOut) << "the importer did not end within " << step.limitSeconds << " s";
    EXPECT_THAT(o.output, ::testing::Not(::testing::HasSubstr(kBotToken))) << "the token is in the output";
    // The private state file and its folder are gone.
    EXPECT_TRUE(fs::is_empty(dir_ / "tmp")) << "left behind in TMPDIR";
    return o;
  }

  // The status coreutils' timeout ends with when it had to stop the command.
  static constexpr int kTimedOut = 124;

  fs::path importer_;
};

}  // namespace nw::e2e
