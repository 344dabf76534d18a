// What GitHub's runner reads from the programs' output when a workflow runs
// them as steps: for generated texts in every SARIF field and every state
// file text that reaches a line, the only workflow commands are the
// annotations the programs mean, and those read back as the scanner wrote
// them.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/platform.h"
#include "base/runner_commands_testing.h"
#include "fault_rules.h"
#include "harness.h"
#include "import_harness.h"

namespace nw::e2e {
namespace {

using ::testing::HasSubstr;
using testing::HostileRunnerText;
using testing::ReadRunnerCommands;
using testing::RunnerCommand;

// Every command of `output` is one the programs mean: an annotation, given
// at the start of its line with a title (the commands the generated texts
// could forge carry none). Returns the annotations.
std::vector<RunnerCommand> IntendedAnnotations(const std::string& output, const std::string& context) {
  std::vector<RunnerCommand> commands = ReadRunnerCommands(output);
  for (const RunnerCommand& c : commands) {
    EXPECT_TRUE(c.name == "error" || c.name == "warning" || c.name == "notice")
        << "a forged command: " << c.line << "\n"
        << context;
    EXPECT_TRUE(c.line.starts_with("::" + c.name + " ")) << "not an annotation of the program: " << c.line << "\n"
                                                         << context;
    EXPECT_TRUE(c.properties.contains("title")) << "a forged annotation: " << c.line << "\n" << context;
  }
  return commands;
}

// `s` as a JSON string, every control character escaped.
std::string Json(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      out += "\\u00";
      out += "0123456789abcdef"[(c >> 4) & 0xF];
      out += "0123456789abcdef"[c & 0xF];
    } else {
      out += c;
    }
  }
  return out + "\"";
}

// A file-name form of `text`: no slash, no NUL, never empty.
std::string FileNamePart(std::string text) {
  std::erase(text, '/');
  std::erase(text, '\0');
  return "x" + text;
}

// The generated texts of one SARIF log.
struct HostileLog {
  std::string tool, rule, rule2, message, message2, file, base, sarifName;
};

HostileLog Generate(std::mt19937& rng) {
  HostileLog h;
  h.tool = HostileRunnerText(rng);
  h.rule = "R" + HostileRunnerText(rng);
  h.rule2 = "S" + HostileRunnerText(rng);
  h.message = "m " + HostileRunnerText(rng);
  h.message2 = "n " + HostileRunnerText(rng);
  h.file = "src/" + FileNamePart(HostileRunnerText(rng)) + ".c";
  h.base = "B" + HostileRunnerText(rng);
  h.sarifName = FileNamePart(HostileRunnerText(rng)) + ".sarif";
  return h;
}

// One result on a line of the diff of src/a.cc, one in the generated file
// (below an unknown uriBaseId), one without a location; with `badIndex`
// the second names a rule that the tool does not have.
std::string HostileSarif(const HostileLog& h, bool badIndex = false) {
  return Sprintf(
      R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":%s,"rules":[{"id":%s,"name":%s}]}},)"
      R"("results":[)"
      R"({"ruleId":%s,"ruleIndex":0,"level":"error","message":{"text":%s},"locations":[{"physicalLocation":)"
      R"({"artifactLocation":{"uri":"src/a.cc","uriBaseId":"%%SRCROOT%%"},"region":{"startLine":10}}}]},)"
      R"({"ruleId":%s,"ruleIndex":%d,"level":"warning","message":{"text":%s},"locations":[{"physicalLocation":)"
      R"({"artifactLocation":{"uri":%s,"uriBaseId":%s},"region":{"startLine":11}}}]},)"
      R"({"ruleId":%s,"level":"note","message":{"text":%s}}]}]})",
      Json(h.tool), Json(h.rule), Json(h.rule2), Json(h.rule), Json(h.message), Json(h.rule2), badIndex ? 7 : 0,
      Json(h.message2), Json(h.file), Json(h.base), Json(h.rule2), Json(h.message2));
}

class RunnerSafeImportTest : public ImportTest {
 protected:
  // The job of a pull_request run inside GitHub Actions, on SARIF `sarif`
  // in a file named as generated.
  Outcome ImportInActions(const HostileLog& h, const std::string& sarif) {
    std::string name = h.sarifName;
    // Windows file names hold no control characters and none of <>:"/\|?*.
    if (WindowsPrograms()) {
      for (char& c : name) {
        if (static_cast<unsigned char>(c) < 0x20 || std::string_view("<>:\"/\\|?*").find(c) != std::string_view::npos) {
          c = '_';
        }
      }
    }
    const std::string path = (dir_ / "repo" / name).string();
    EXPECT_TRUE(platform::WriteFileReplacing(path, sarif));
    Step step;
    step.env = {{"GITHUB_ACTIONS", "true"}};
    step.files = "-- " + ShellQuote(path);
    return Import("{}", step);
  }
};

constexpr int kLogs = 4;

TEST_F(RunnerSafeImportTest, AReadOnlyTokensAnnotationsAreTheOnlyCommandsAndReadBack) {
  std::mt19937 rng(4101);
  for (int i = 0; i < kLogs; ++i) {
    const HostileLog h = Generate(rng);
    StartServer(Seed({}, {}));
    Checkout(0);
    for (const fake_github::FaultRule& rule : ReadOnlyTokenRefusals(
             "https://docs.github.com/rest/pulls/comments#create-a-review-comment-for-a-pull-request")) {
      AddFault(rule);
    }
    Outcome o = ImportInActions(h, HostileSarif(h));
    const std::string context = Sprint("log ", i, ", output:\n", o.output);
    EXPECT_EQ(o.code, 0) << context;
    std::vector<RunnerCommand> annotations = IntendedAnnotations(o.output, context);
    // The read-only warning, then each finding, its message as written.
    std::vector<std::string> data;
    for (const RunnerCommand& c : annotations) data.push_back(c.data);
    EXPECT_THAT(data, ::testing::IsSupersetOf({h.message, h.message2}));
    EXPECT_GE(annotations.size(), 4u) << context;
  }
}

TEST_F(RunnerSafeImportTest, PostingAndTheRerunFromCommentHeadersGiveNoCommand) {
  std::mt19937 rng(4102);
  for (int i = 0; i < kLogs; ++i) {
    const HostileLog h = Generate(rng);
    StartServer(Seed({}, {}));
    Checkout(0);
    Outcome posted = ImportInActions(h, HostileSarif(h));
    EXPECT_EQ(posted.code, 0) << posted.output;
    IntendedAnnotations(posted.output, Sprint("log ", i, ", posting:\n", posted.output));
    ASSERT_FALSE(Pull().ReviewThreads.empty()) << posted.output;
    // Clean SARIF: the UIDs of the lines come back from the comment headers.
    Outcome rerun = ImportInActions(h, R"({"version":"2.1.0","runs":[{"tool":{"driver":{"name":"t"}},"results":[]}]})");
    EXPECT_EQ(rerun.code, 0) << rerun.output;
    IntendedAnnotations(rerun.output, Sprint("log ", i, ", rerun:\n", rerun.output));
    EXPECT_THAT(rerun.output, HasSubstr("resolved review comment")) << rerun.output;
  }
}

TEST_F(RunnerSafeImportTest, ErrorsNamingTheArtifactGiveNoCommand) {
  std::mt19937 rng(4103);
  for (int i = 0; i < kLogs; ++i) {
    const HostileLog h = Generate(rng);
    StartServer(Seed({}, {}));
    Checkout(0);
    for (const std::string& sarif : {std::string("{\"version\":\"2.1.0\", not json"), HostileSarif(h, true)}) {
      Outcome o = ImportInActions(h, sarif);
      EXPECT_EQ(o.code, 2) << o.output;
      IntendedAnnotations(o.output, o.output);
      EXPECT_THAT(o.output, ::testing::AnyOf(HasSubstr("invalid JSON"), HasSubstr("names no rule"))) << o.output;
      EXPECT_EQ(o.output.find("##["), std::string::npos) << o.output;
      EXPECT_EQ(std::count(o.output.begin(), o.output.end(), '\n'), 1) << o.output;
    }
  }
}

class RunnerSafeAdapterTest : public EndToEndTest {};

// notewright as a step of its own: with GITHUB_ACTIONS=true its lines, in
// each log form, give no command; without it every byte is as always, the
// texts raw; the writes are the same either way.
TEST_F(RunnerSafeAdapterTest, LinesOfEveryLogFormGiveNoCommandInActionsOnly) {
  std::mt19937 rng(4104);
  for (std::string logFlags : {"", "-new-log", "-new-log -json-log", "-new-log -debug"}) {
    const std::string uid = "lint:" + HostileRunnerText(rng);
    const std::string table = "tbl:" + HostileRunnerText(rng);
    Inputs in;
    in.logFlags = logFlags;
    in.issues = {StringIssue(uid, "src/a.cc", 10, HostileRunnerText(rng)),
                 StringIssue(uid + "2", "src/a.cc", 99, HostileRunnerText(rng)),
                 TableIssue(table, {{HostileRunnerText(rng), "src/a.cc"}})};
    std::vector<std::string> writes[2];
    for (bool actions : {false, true}) {
      StartServer(Seed({}, {}));
      const std::string path = (dir_ / "state.json").string();
      ASSERT_TRUE(platform::WriteFileReplacing(path, StateFile(in)));
      RunResult r = RunOn(path, logFlags, actions ? "env GITHUB_ACTIONS=true" : "env -u GITHUB_ACTIONS");
      const std::string context = Sprint(logFlags, actions ? " in Actions" : "", ":\n", r.output);
      EXPECT_EQ(r.code, 0) << context;
      writes[actions] = Writes();
      if (actions) {
        EXPECT_THAT(ReadRunnerCommands(r.output), ::testing::IsEmpty()) << context;
        EXPECT_EQ(r.output.find("##["), std::string::npos) << context;
      } else if (logFlags.find("json") == std::string::npos) {
        // The UID as it stands, line breaks and all.
        EXPECT_THAT(r.output, HasSubstr(uid)) << context;
      }
    }
    EXPECT_EQ(writes[0], writes[1]) << logFlags;
  }
}

}  // namespace
}  // namespace nw::e2e
