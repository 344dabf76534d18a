/*
 * Runs the adapter runtime in process, from the argument list to the exit code, and checks what it
 * prints and what it leaves in the state file. The fixture builds an adapter over captured output;
 * a test may then replace its switches, loader, saver or model parser, and must do so before
 * start-up, which reads them. Exec then calls Start and Run in the order the program uses. The
 * captured sinks live as long as the test, not the adapter, so loops that compare output clear
 * them between cases.
 */
#include "sdk/adapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "log/exported.h"
#include "sdk/cliopt.h"
#include "sdk/test_support.h"

namespace nw::sdk {
namespace {

using testing::CaptureSink;
using testing::LogCapture;
using testing::ReadAll;
using testing::TempDir;
using testing::tState;

// Whether `got` equals `want` where the one "<time>" in `want` stands for a
// log time text such as "2024-01-15 09:30:05.0420 UTC".
bool MatchesWithTime(std::string_view got, std::string_view want) {
  // Without the placeholder the texts must be equal, so tables can mix plain lines and timed ones.
  size_t at = want.find("<time>");
  if (at == std::string_view::npos) return got == want;
  // This also guards the next step: a text shorter than the part before the placeholder cannot
  // equal it, so the function returns before remove_prefix could run past the end.
  if (got.substr(0, at) != want.substr(0, at)) return false;
  got.remove_prefix(at);
  // A pattern, not a time: each 0 stands for any digit, and the other characters must match as
  // they are.
  constexpr std::string_view kShape = "0000-00-00 00:00:00.0000 ";
  if (got.size() < kShape.size()) return false;
  for (size_t i = 0; i < kShape.size(); ++i) {
    bool digit = got[i] >= '0' && got[i] <= '9';
    if (kShape[i] == '0' ? !digit : got[i] != kShape[i]) return false;
  }
  got.remove_prefix(kShape.size());
  // The zone name runs to a space in a console line or to the closing quote in a JSON line. For
  // "UTC [Test Adapter]" it ends at index 3; an end at 0 means there is no zone name, and the line
  // is refused.
  size_t zone = got.find_first_of(" \"");
  if (zone == 0 || zone == std::string_view::npos) return false;
  // 6 is the length of "<time>", so both sides are compared from just behind the time.
  return got.substr(zone) == want.substr(at + 6);
}

// The lines of `text`, each with its line feed.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // Steps past the line feed, so the loop always moves on. A last piece without one is kept:
    // "a\nb" gives "a\n" and "b".
    end = end == std::string::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, end - start));
    start = end;
  }
  return lines;
}

// The entries stand in name order, not in the order initOptions registers them. The program path
// is the one Make puts in front, and the two dashes come from the appendDashWriter around the
// error sink.
const std::string kUsage =
    "Usage of /x/prog:\n"
    "  --debug\n    \tSet the logging level to DEBUG.\n"
    "  --dry-run\n    \tRead everything but write nothing: print the writes a run would make; the state file is "
    "not written back.\n"
    "  --json-log\n    \tSet the logs to json structure log.\n"
    "  --model\n    \tPrint the schemas and types to stdout.\n"
    "  --name string\n    \tSet adapter name. (default \"Test Adapter\")\n"
    "  --new-log\n    \tWrite structured log lines with time, name and level.\n"
    "  --stage string\n    \tSet the stage of current adapter.\n"
    "  --version\n    \tPrint the version and exit.\n";

// Compact, and with an "extra" key that a save does not write back. Any save therefore changes the
// text, so a file still equal to this string was not saved.
const std::string kStateIn =
    R"({"data":{"repo":{"name":"r","number":4,"owner":{"login":"o"}},"orvane":{"log":{}}},"extra":1})";

// Runs the runtime as the program would, with standard output and standard
// error captured; the exit code is what Run returns to main.
class AdapterTest : public ::testing::Test {
 protected:
  // Takes the arguments without the program path and adds it before the adapter is built, because
  // the constructor already reads it for the model. Each call replaces the adapter, so whatever a
  // test set on the former one is gone.
  std::shared_ptr<Adapter<tState>> Make(std::vector<std::string> args) {
    args.insert(args.begin(), "/x/prog");
    adapter = NewAdapter<tState>("Test Adapter", "ConfigureExecutable", std::move(args));
    adapter->out = stdout_;
    adapter->logOut = stdout_;
    adapter->flagOut = std::make_shared<appendDashWriter>(stderr_);
    return adapter;
  }

  // Start-up, then Run with `workflow`, as New and main do; the exit code.
  int64_t Exec(const WorkflowFunc<tState>& workflow = [](SDKState&, tState&) { return 0; }) {
    (void)adapter->Start();
    // When a start-up step ended the run, Run returns that step's code without calling the
    // workflow, so this one value covers both phases.
    return adapter->Run(workflow);
  }

  // Builds a new adapter first. A test that replaces switches, the loader or the saver must call
  // Make, set them, and then use the overload without arguments.
  int64_t Exec(
      std::vector<std::string> args, const WorkflowFunc<tState>& workflow = [](SDKState&, tState&) { return 0; }) {
    Make(std::move(args));
    return Exec(workflow);
  }

  std::string Out() const { return stdout_->Text(); }
  std::string Err() const { return stderr_->Text(); }

  LogCapture restoreDefaultLogger_;  // Init replaces the default logger; this puts it back
  TempDir dir;
  std::shared_ptr<CaptureSink> stdout_ = std::make_shared<CaptureSink>();
  std::shared_ptr<CaptureSink> stderr_ = std::make_shared<CaptureSink>();
  std::shared_ptr<Adapter<tState>> adapter;
};

// Help ends the run inside initOptions, before the logger is set up or the file is read, so
// standard output stays empty.
TEST_F(AdapterTest, HelpWritesTheUsageWithTwoDashesAndExits0) {
  for (std::string flag : {"-h", "--help"}) {
    stderr_->writes.clear();
    EXPECT_EQ(Exec({flag, dir.Write("s.json", kStateIn)}), 0) << flag;
    EXPECT_EQ(Err(), kUsage) << flag;
    EXPECT_EQ(Out(), "");
  }
}

TEST_F(AdapterTest, CommandLineErrorsExit2) {
  // The messages name a flag with one dash even when it was typed with two, as "--stage" shows;
  // the two-dash form appears in the usage entries.
  const std::pair<std::string, std::string> kCases[] = {
      {"-nope", "flag provided but not defined: -nope\n"},
      {"-debug=maybe", "invalid boolean value \"maybe\" for -debug: parse error\n"},
      {"--stage", "flag needs an argument: -stage\n"},
  };
  for (const auto& [flag, message] : kCases) {
    stderr_->writes.clear();
    std::vector<std::string> args = {flag};
    // "--stage" must come last to lack its value; with a path behind it, the parser would take the
    // path as the stage and find no error.
    if (flag != "--stage") args.push_back(dir.Write("s.json", kStateIn));
    EXPECT_EQ(Exec(args), 2) << flag;
    EXPECT_EQ(Err(), message + kUsage) << flag;
  }
}

TEST_F(AdapterTest, VersionPrintsTheProgramAndItsVersionAndExits0) {
  std::string path = dir.Write("s.json", kStateIn);
  // The first two cases give no path and still exit with 0, because initOptions handles the
  // version before it checks for a command line that ends on a flag.
  const std::vector<std::string> kCases[] = {
      {"-version"}, {"--version"}, {"-version=true", path}, {"-debug", "--version", "-name", "n", path}};
  for (const auto& args : kCases) {
    stdout_->writes.clear();
    stderr_->writes.clear();
    bool workflowRan = false;
    EXPECT_EQ(Exec(args,
                   [&](SDKState&, tState&) {
                     workflowRan = true;
                     return 0;
                   }),
              0)
        << args.front();
    EXPECT_EQ(Out(), "notewright " NW_VERSION "\n") << args.front();
    EXPECT_EQ(Err(), "") << args.front();
    EXPECT_FALSE(workflowRan) << args.front();
    EXPECT_EQ(ReadAll(path), kStateIn) << args.front();
  }
  // Switched off, the run goes on as without the flag.
  stdout_->writes.clear();
  EXPECT_EQ(Exec({"-version=false", path}), 0);
  EXPECT_EQ(Out(), "");
  EXPECT_NE(ReadAll(path), kStateIn);  // written back
}

// The literal below is in two pieces because E is a hexadecimal digit: written as one, the escape
// would run on into the word and no longer be the byte 0x7f.
TEST_F(AdapterTest, NoArgumentAtAllIsACommandLineError) {
  // Without the check the program's own file would be read as the state file.
  const std::string notJSON =
      "\x7f"
      "ELF binary";
  std::string program = dir.Write("prog", notJSON);
  Make({});
  // Replaces the whole list, so the program path is the only argument and would also be the last
  // one, which StatePath returns. The path now names a real file, which lets the end of the test
  // show that it was left alone.
  adapter->args = {program};
  bool workflowRan = false;
  EXPECT_EQ(Exec([&](SDKState&, tState&) {
              workflowRan = true;
              return 0;
            }),
            2);
  EXPECT_FALSE(workflowRan);
  std::string usage = kUsage;
  // Swaps the text before the first colon, "Usage of /x/prog", for one with the new path. The flag
  // set takes its name from the arguments at start-up, not at construction.
  usage.replace(0, usage.find(':'), "Usage of " + program);
  EXPECT_EQ(Err(), "missing state file: give its path as the last argument\n" + usage);
  EXPECT_EQ(Out(), "");
  EXPECT_EQ(ReadAll(program), notJSON);
}

TEST_F(AdapterTest, StartUpStopsAtTheFirstStepThatEndsTheRun) {
  // Were start-up to go on after the help, loading the state file named "-h"
  // would fail and log an error.
  Make({"-h"});
  // An optional equals 0 only when it holds 0, so this fails as well if start-up returned nullopt
  // and went on.
  EXPECT_EQ(adapter->Start(), 0);
  EXPECT_EQ(Out(), "");
  // Run hands back the start-up's code; the workflow never runs.
  bool workflowRan = false;
  EXPECT_EQ(adapter->Run([&](SDKState&, tState&) {
    workflowRan = true;
    // Differs from the start-up's 0, so a code taken from the workflow would be noticed.
    return 5;
  }),
            0);
  EXPECT_FALSE(workflowRan);

  // A run whose start-up went through reaches the workflow.
  std::string path = dir.Write("s.json", kStateIn);
  Make({path});
  EXPECT_EQ(adapter->Start(), std::nullopt);
  EXPECT_EQ(adapter->Run([](SDKState&, tState&) { return 5; }), 5);
}

// The exit code tells where a run ended: 2 comes from the command line, 1 from a later step such
// as the load. The last case therefore expects 1: its flags parse without error, and it is the
// load of a file named "-debug" that fails.
TEST_F(AdapterTest, FlagsAndTheStateFilePath) {
  std::string path = dir.Write("s.json", kStateIn);
  const struct {
    const char* name;
    std::vector<std::string> args;
    int64_t exit;
    bool debug, newLog, jsonLog;
    std::string stage, logger;
  } kCases[] = {
      {"none", {path}, 0, false, false, false, "", "Test Adapter"},
      {"all",
       {"-new-log", "--json-log", "-debug=true", "--stage=build", "-name", "N", path},
       0,
       true,
       true,
       true,
       "build",
       "N"},
      {"two dashes", {"--debug", path}, 0, true, false, false, "", "Test Adapter"},
      // -name takes the path as its value; the last argument is still the path.
      {"name before the path", {"-name", path}, 0, false, false, false, "", path},
      // Parsing stops at the path; "-debug" is then the state file, which
      // does not exist.
      {"flag after the path", {path, "-debug"}, 1, false, false, false, "", "Test Adapter"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(Exec(c.args), c.exit) << c.name;
    EXPECT_EQ(adapter->debug, c.debug) << c.name;
    EXPECT_EQ(adapter->newLog, c.newLog) << c.name;
    EXPECT_EQ(adapter->jsonLog, c.jsonLog) << c.name;
    EXPECT_EQ(adapter->stage, c.stage) << c.name;
    EXPECT_EQ(adapter->name, c.logger) << c.name;
    // Make adds to the front of the list alone, so the last argument of the case is also the
    // adapter's last.
    EXPECT_EQ(adapter->StatePath(), c.args.back()) << c.name;
    // Neither -name nor -stage changes the model.
    EXPECT_EQ(adapter->parsedModel->Name, "Test Adapter") << c.name;
    EXPECT_EQ(adapter->parsedModel->Stage, "STAGE_PLACE_HOLDER") << c.name;
  }
}

// A command line that ends on a flag has forgotten the path, whichever flag
// it is.
TEST_F(AdapterTest, ACommandLineEndingOnAFlagNamesNoStateFile) {
  const struct {
    std::vector<std::string> args;
    int64_t exit;
    std::string err;  // before the usage text
  } kCases[] = {
      {{"-dry-run"}, 2, "missing state file: -dry-run is a flag; give the state file's path as the last argument\n"},
      {{"-debug", "--dry-run=false"},
       2,
       "missing state file: --dry-run=false is a flag; give the state file's path as the last argument\n"},
      {{"--dry-run", "-debug"},
       2,
       "missing state file: -debug is a flag; give the state file's path as the last argument\n"},
      {{"-alpha"}, 2, "missing state file: -alpha is a flag; give the state file's path as the last argument\n"},
      {{"-debug"}, 2, "missing state file: -debug is a flag; give the state file's path as the last argument\n"},
      {{"-new-log", "-stage=x"},
       2,
       "missing state file: -stage=x is a flag; give the state file's path as the last argument\n"},
      // Taken as the path: a file named "-dry-run" (the name's value) or "--" that is not there.
      {{"-name", "-dry-run"}, 1, ""},
      {{"-dry-run", "--"}, 1, ""},
      // The model needs no state file.
      {{"-dry-run", "-model"}, 0, ""},
  };
  for (const auto& c : kCases) {
    std::string name = ::testing::PrintToString(c.args);
    stderr_->writes.clear();
    Make(c.args);
    // Registered between Make and Exec, since initOptions turns the switches into flags. This
    // makes "-alpha" a known flag, so its case reaches the missing-path message and not the one
    // for an undefined flag.
    adapter->switches = {{"alpha", "A switch."}};
    bool workflowRan = false;
    EXPECT_EQ(Exec([&](SDKState&, tState&) {
                workflowRan = true;
                return 0;
              }),
              c.exit)
        << name;
    EXPECT_FALSE(workflowRan) << name;
    if (c.exit == 2) {
      // Compares only up to the start of the usage, which here has an entry for "alpha" that
      // kUsage lacks.
      EXPECT_TRUE(Err().starts_with(c.err + "Usage of /x/prog:\n")) << name << ": " << Err();
    } else {
      // A failed load is logged, and the logger writes to standard output, so the error sink stays
      // empty for exit code 1 too.
      EXPECT_EQ(Err(), "") << name;
    }
  }
}

// A flag and its host option are joined with "or", so the file can add to the command line but not
// take from it. The options are read as a whole: with "debug" of a wrong kind, a valid
// "newlog":true beside it is dropped too.
TEST_F(AdapterTest, HostLogOptionsSwitchFlagsOnButNeverOff) {
  const struct {
    const char* name;
    std::string log;  // data.orvane.log
    std::vector<std::string> flags;
    bool debug, newLog, jsonLog;
  } kCases[] = {
      {"debug and newlog", R"({"debug":true,"newlog":true})", {}, true, true, false},
      {"jsonlog alone", R"({"jsonlog":true})", {}, false, false, true},
      {"false does not switch a flag off",
       R"({"debug":false,"newlog":false})",
       {"-debug", "-new-log"},
       true,
       true,
       false},
      {"keys in another letter case", R"({"NewLog":true,"JSONLOG":true})", {}, false, true, true},
      {"a wrong kind drops every host option", R"({"newlog":true,"debug":"yes"})", {}, false, false, false},
      {"null", "null", {"-json-log"}, false, false, true},
  };
  for (const auto& c : kCases) {
    stdout_->writes.clear();
    // The three closing braces end "orvane", "data" and the document; the log value brings its
    // own.
    std::string path = dir.Write("s.json", R"({"data":{"orvane":{"log":)" + c.log + "}}}");
    std::vector<std::string> args = c.flags;
    args.push_back(path);
    Make(args);
    // The steps are called one by one, not through Exec, so the flags can be checked before a
    // logger exists or a load failure is reported. An early end here would leave nothing to
    // compare, hence the ASSERT.
    ASSERT_EQ(adapter->initOptions(), std::nullopt) << c.name;
    adapter->loadOrvaneOptions();
    EXPECT_EQ(adapter->debug, c.debug) << c.name;
    EXPECT_EQ(adapter->newLog, c.newLog) << c.name;
    EXPECT_EQ(adapter->jsonLog, c.jsonLog) << c.name;
    EXPECT_EQ(Out() + Err(), "") << c.name;
  }
}

// The failure is not lost, only left to load(), which this test does not call; the test of load
// failures checks that it is reported there.
TEST_F(AdapterTest, HostOptionsFromAMissingFileAreIgnoredQuietly) {
  Make({"-debug", dir.Path("missing.json")});
  ASSERT_EQ(adapter->initOptions(), std::nullopt);
  adapter->loadOrvaneOptions();
  EXPECT_TRUE(adapter->debug);
  EXPECT_FALSE(adapter->newLog);
  EXPECT_EQ(Out() + Err(), "");
}

// The plain form prints the bare message and knows no level, so debug lines appear without -debug.
// Level and JSON form count only together with the new log: initLogger does not look at them
// otherwise, wherever they were set.
TEST_F(AdapterTest, LoggerForms) {
  const std::vector<std::string> kPlain = {"hello\n", "debug 1\n"};
  const std::vector<std::string> kConsoleDebug = {"<time> [Test Adapter] INFO: hello\n",
                                                  "<time> [Test Adapter] DEBUG: debug 1\n"};
  const struct {
    const char* name;
    std::vector<std::string> flags;
    std::string hostLog;
    std::vector<std::string> lines;  // what the workflow's messages give on standard output
  } kCases[] = {
      {"plain", {}, "{}", kPlain},
      {"plain ignores debug and json-log", {"-debug", "-json-log"}, "{}", kPlain},
      {"host jsonlog without newlog", {}, R"({"jsonlog":true})", kPlain},
      {"console", {"-new-log"}, "{}", {"<time> [Test Adapter] INFO: hello\n"}},
      {"console at debug", {"-new-log", "-debug"}, "{}", kConsoleDebug},
      {"host debug and newlog", {}, R"({"debug":true,"newlog":true})", kConsoleDebug},
      {"json",
       {"-new-log", "-json-log", "-name", "n"},
       "{}",
       {R"({"level":"info","logger":"n","msg":"hello","time":"<time>"})"
        "\n"}},
  };
  for (const auto& c : kCases) {
    stdout_->writes.clear();
    std::vector<std::string> args = c.flags;
    args.push_back(dir.Write("s.json", R"({"data":{"orvane":{"log":)" + c.hostLog + "}}}"));
    // Logs once at each of three levels. The info line is expected in all forms, the debug line in
    // the plain form and in the console form at debug, and the trace line in none.
    int64_t code = Exec(args, [](SDKState&, tState&) {
      log::Info("hello");
      log::Debugf("debug %d", 1);
      log::DefaultLogger().Trace("never");
      return 0;
    });
    EXPECT_EQ(code, 0) << c.name;
    std::vector<std::string> got = Lines(Out());
    // Must stop the test on a mismatch, since the loop below uses the same index for both lists.
    ASSERT_EQ(got.size(), c.lines.size()) << c.name << ":\n" << Out();
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_TRUE(MatchesWithTime(got[i], c.lines[i])) << c.name << ": " << got[i];
    }
  }
}

// With -model as the only argument, the state path is "-model" itself. initOptions lets that pass
// for the model, and the attempt to read host options from it fails without a message. The warning
// goes through the logger and the model through the adapter's own sink; here both are one sink, so
// their order can be checked.
TEST_F(AdapterTest, ModelFlagPrintsTheModelAndExits0WithoutAStateFile) {
  EXPECT_EQ(Exec({"-model"}), 0);
  EXPECT_EQ(Out(), std::string(testing::kTStateWarning) + "\n" +
                       testing::ExpectedTStateModel("Test Adapter", "ConfigureExecutable", "prog") + "\n");
  EXPECT_EQ(Err(), "");
}

TEST_F(AdapterTest, ModelFlagReadsHostOptionsButNeitherLoadsNorWritesTheFile) {
  const std::string content = R"({"data":{"repo":{"name":"r"},"orvane":{"log":{"newlog":true}}}})";
  std::string path = dir.Write("s.json", content);
  EXPECT_EQ(Exec({"--model", path}), 0);
  // The warning comes out as a console line, so the host options were read.
  EXPECT_TRUE(MatchesWithTime(Lines(Out()).front(),
                              "<time> [Test Adapter] WARNING: " + std::string(testing::kTStateWarning) + "\n"))
      << Out();
  // Only the end is compared, because the warning in front now carries a time.
  EXPECT_TRUE(Out().ends_with(testing::ExpectedTStateModel("Test Adapter", "ConfigureExecutable", "prog") + "\n"));
  // The file names the repository "r". An empty name shows that under -model only the host options
  // were read and the state record was not filled.
  EXPECT_EQ(adapter->state->Data->Repo.Name, "");
  EXPECT_EQ(ReadAll(path), content);
}

TEST_F(AdapterTest, ModelGenerationFailureExits1WithoutAModel) {
  Make({"-model"});
  // Changes the model before it fails, so the test can tell that a half-filled model is not
  // printed: the error text is the whole output.
  adapter->parseFn = [](AdapterModel& m, const Shape&) -> Status {
    m.Name = "changed";
    return Fail("cannot have first level resources: X");
  };
  EXPECT_EQ(Exec(), 1);
  EXPECT_EQ(Out(), "cannot have first level resources: X\n");
}

// A failed load is recorded as the end of start-up, so Run returns before it reaches the save.
// That keeps a file given by mistake, such as a scan report, from being overwritten with an empty
// state.
TEST_F(AdapterTest, LoadFailuresExit1AndLeaveTheFileAlone) {
  const struct {
    const char* name;
    std::string file;
    std::string content;  // empty: no such file
    std::string mention;
  } kCases[] = {
      {"missing file", "missing.json", "", "missing.json: no such file"},
      {"not JSON", "bad.json", "{\"data\":", ""},
      {"wrong kind", "kind.json", R"({"data":{"repo":{"number":"4"}}})", "data.repo.number"},
      {"other JSON", "scan.sarif", R"({"version":"2.1.0","runs":[]})", "scan.sarif is not a state file"},
      {"an array", "list.json", "[]", "list.json is not a state file"},
  };
  for (const auto& c : kCases) {
    stdout_->writes.clear();
    Make({c.content.empty() ? dir.Path(c.file) : dir.Write(c.file, c.content)});
    bool workflowRan = false;
    int64_t code = Exec([&](SDKState&, tState&) {
      workflowRan = true;
      return 0;
    });
    EXPECT_EQ(code, 1) << c.name;
    EXPECT_FALSE(workflowRan) << c.name;
    // One error line on standard output, naming what went wrong.
    EXPECT_EQ(stdout_->writes.size(), 2u) << c.name << ": " << Out();
    EXPECT_NE(Out().find(c.mention), std::string::npos) << c.name << ": " << Out();
    if (c.content.empty()) {
      EXPECT_FALSE(ReadAll(adapter->StatePath()).has_value()) << c.name;
    } else {
      EXPECT_EQ(ReadAll(adapter->StatePath()), c.content) << c.name;
    }
  }
}

// One pass over the file gives two separate results, one for the state and one for the host
// options, and either can fail alone. The form of the line shows which options were in force: a
// timed console line means "newlog" was read, a bare message means the host options were dropped.
TEST_F(AdapterTest, OneReadOfTheFileServesTheHostOptionsAndTheState) {
  const struct {
    const char* name;
    std::string content;
    int64_t exit;
    std::string line;  // the one line on standard output
  } kCases[] = {
      {"the state has a wrong kind: the host options still set up the logger",
       R"({"data":{"repo":{"number":"4"},"orvane":{"log":{"newlog":true}}}})", 1,
       "<time> [Test Adapter] ERROR: cannot read JSON string into data.repo.number: expected a 64-bit integer\n"},
      {"the host options have a wrong kind: the state still loads",
       R"({"data":{"repo":{"name":"r"},"orvane":{"log":{"newlog":"yes"}}}})", 0, "loaded r\n"},
      {"not JSON after the state's wrong kind: the host options are dropped",
       R"({"data":{"repo":{"number":"4"},"orvane":{"log":{"newlog":true}}},"x":tru})", 1,
       "cannot read JSON string into data.repo.number: expected a 64-bit integer\n"},
  };
  for (const auto& c : kCases) {
    stdout_->writes.clear();
    int64_t code = Exec({dir.Write("s.json", c.content)}, [](SDKState&, tState& s) {
      log::Infof("loaded %s", s.Repo.Name);
      return 0;
    });
    EXPECT_EQ(code, c.exit) << c.name;
    // The rows without a time placeholder are compared in full, which proves that the plain form
    // was used.
    EXPECT_TRUE(MatchesWithTime(Out(), c.line)) << c.name << ": " << Out();
  }
}

// The runtime recognises its own loader by type. With a lambda in its place the state is not read
// ahead; the host options are then read from the file by themselves, which is why the output is
// still a console line.
TEST_F(AdapterTest, AReplacedLoaderReadsTheStateInsteadOfTheFile) {
  std::string path =
      dir.Write("s.json", R"({"data":{"repo":{"name":"r","number":4},"orvane":{"log":{"newlog":true}}}})");
  Make({path});
  int loads = 0;
  // Writes through Data, which points to the same record that the workflow receives.
  adapter->loadFn = [&](stateFile<tState>& s) -> Status {
    ++loads;
    s.Data->Repo.Name = "from the loader";
    return {};
  };
  // Starts at -1 so that the 0 expected below can only come from the workflow having read the
  // state. The file says 4, which would show up if it had been loaded as well.
  int64_t number = -1;
  EXPECT_EQ(Exec([&](SDKState&, tState& s) {
              log::Info(s.Repo.Name);
              number = s.Repo.Number;
              return 0;
            }),
            0);
  EXPECT_EQ(loads, 1);
  EXPECT_EQ(number, 0);  // nothing but the loader filled the state
  EXPECT_TRUE(MatchesWithTime(Out(), "<time> [Test Adapter] INFO: from the loader\n")) << Out();
}

// Returns 5 to show that a workflow's own failure code does not prevent the save.
TEST_F(AdapterTest, RunSavesWhatTheWorkflowLeftAndExitsWithItsCode) {
  std::string path = dir.Write("s.json", kStateIn);
  int64_t code = Exec({path}, [](SDKState& sdk, tState& s) {
    EXPECT_EQ(s.Repo.Name, "r");
    EXPECT_EQ(s.Repo.Number, 4);
    s.Flags.Pull = true;
    sdk.QueueUpStages({"next"});
    sdk.QueueUpAdapters({RawJSON{R"({"id": 1})"}});
    return 5;
  });
  EXPECT_EQ(code, 5);
  // The layout comes from the record, not from the input or the order of calls: "adapters"
  // precedes "stages" although it was queued later, the raw JSON value is indented anew, and
  // "extra" and "orvane" are gone.
  EXPECT_EQ(ReadAll(path), R"({
  "data": {
    "repo": {
      "name": "r",
      "number": 4,
      "owner": {
        "login": "o"
      }
    },
    "findings": {
      "issues": []
    },
    "flags": {
      "pull": true,
      "secret": ""
    }
  },
  "adapters": [
    {
      "id": 1
    }
  ],
  "stages": [
    "next"
  ]
}
)");
}

TEST_F(AdapterTest, ASaveFailureTurnsOnlyExitCode0Into1) {
  // Only the row with 0 and a failed save changes its code. In the row with 7 the workflow's code
  // is kept, so the save failure shows in the log alone.
  const struct {
    int64_t workflow;
    bool saveFails;
    int64_t exit;
  } kCases[] = {{0, false, 0}, {3, false, 3}, {0, true, 1}, {1, true, 1}, {7, true, 7}};
  std::string path = dir.Write("s.json", kStateIn);
  for (const auto& c : kCases) {
    stdout_->writes.clear();
    Make({path});
    int saves = 0;
    // Does not touch the file, so all cases load the same content although it is written once,
    // before the loop.
    adapter->saveFn = [&](stateFile<tState>&) -> Status {
      ++saves;
      if (c.saveFails) return Fail("write s.json: no space left on device");
      return {};
    };
    EXPECT_EQ(Exec([&](SDKState&, tState&) { return c.workflow; }), c.exit) << c.workflow << c.saveFails;
    // One save in every row, also after a workflow that returned an error code.
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(Out(), c.saveFails ? "write s.json: no space left on device\n" : "") << c.workflow;
  }
}

TEST_F(AdapterTest, AdapterSwitchesJoinTheUsageAndReachTheWorkflow) {
  std::string path = dir.Write("s.json", kStateIn);
  // Registered against name order, so that the usage check at the end shows the entries being
  // sorted.
  const std::vector<AdapterSwitch> kSwitches = {{"zeta", "Last by name."}, {"alpha", "First by name."}};
  struct Seen {
    bool dryRun, alpha, zeta, unknown;
  };
  const struct {
    const char* name;
    std::vector<std::string> args;
    Seen want;
  } kCases[] = {
      {"none", {path}, {false, false, false, false}},
      {"one", {"--zeta", path}, {false, false, true, false}},
      {"all", {"-alpha", "-zeta=true", "--dry-run", path}, {true, true, true, false}},
      {"switched off", {"-alpha=false", path}, {false, false, false, false}},
  };
  for (const auto& c : kCases) {
    Make(c.args);
    adapter->switches = kSwitches;
    Seen seen{};
    EXPECT_EQ(Exec([&](SDKState& sdk, tState&) {
                // "model" is one of the runtime's own flags. Switch looks only among the adapter's
                // switches, so it answers false for that name as for an unregistered one.
                seen = {sdk.DryRun(), sdk.Switch("alpha"), sdk.Switch("zeta"), sdk.Switch("model")};
                return 0;
              }),
              0)
        << c.name;
    EXPECT_EQ(seen.dryRun, c.want.dryRun) << c.name;
    EXPECT_EQ(seen.alpha, c.want.alpha) << c.name;
    EXPECT_EQ(seen.zeta, c.want.zeta) << c.name;
    EXPECT_EQ(seen.unknown, c.want.unknown) << c.name;
  }

  // The entries sit among the runtime's own in name order.
  Make({"-h"});
  adapter->switches = kSwitches;
  stderr_->writes.clear();
  EXPECT_EQ(Exec(), 0);
  std::string usage = kUsage;
  // "alpha" sorts before "debug", the first of the runtime's flags, and "zeta" after "version",
  // the last, so one entry is inserted and the other appended.
  usage.insert(usage.find("  --debug"), "  --alpha\n    \tFirst by name.\n");
  usage += "  --zeta\n    \tLast by name.\n";
  EXPECT_EQ(Err(), usage);
}

// Each callback runs after the whole command line has parsed and before the load, in the order of
// registration. The first one also records the repository's name: were the state already loaded,
// "commit true " would read "commit true r".
TEST_F(AdapterTest, TextSwitchesTakeAValueAndEverySwitchIsReportedBeforeTheLoad) {
  std::string path = dir.Write("s.json", kStateIn);
  // What onParsed said, and whether the state was loaded by then.
  std::vector<std::string> heard;
  auto make = [&](const std::vector<std::string>& args) {
    Make(args);
    adapter->switches = {
        {.name = "commit",
         .usage = "A commit.",
         .takesText = true,
         .onParsed = [&](bool on) { heard.push_back(Sprint("commit ", on, " ", adapter->state->Data->Repo.Name)); }},
        {.name = "wide", .usage = "Wide.", .onParsed = [&](bool on) { heard.push_back(Sprint("wide ", on)); }},
    };
  };
  // For a text switch, "on" means that its text is not empty, so "-commit=" is reported as false,
  // just like a switch that was not given.
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string commit;
    bool wide;
    std::vector<std::string> heard;
  } kCases[] = {
      {"none", {path}, "", false, {"commit false ", "wide false"}},
      {"a value after it", {"-commit", "5ca", path}, "5ca", false, {"commit true ", "wide false"}},
      {"a value joined", {"--commit=5ca", "-wide", path}, "5ca", true, {"commit true ", "wide true"}},
      {"an empty value", {"-commit=", path}, "", false, {"commit false ", "wide false"}},
  };
  for (const auto& c : kCases) {
    heard.clear();
    make(c.args);
    std::string commit;
    bool wide = false;
    EXPECT_EQ(Exec([&](SDKState& sdk, tState&) {
                commit = sdk.Text("commit");
                wide = sdk.Switch("wide");
                EXPECT_EQ(sdk.Text("wide"), "") << "a boolean switch has no text";
                EXPECT_FALSE(sdk.Switch("commit")) << "a text switch is not boolean";
                return 0;
              }),
              0)
        << c.name;
    EXPECT_EQ(commit, c.commit) << c.name;
    EXPECT_EQ(wide, c.wide) << c.name;
    EXPECT_EQ(heard, c.heard) << c.name;
  }

  // A text switch shows its value's kind in the usage text; without a value
  // it is a command-line error.
  heard.clear();
  // The switch lacks its value, so parsing fails and initOptions returns before the callbacks; the
  // list of heard reports must stay empty.
  make({"-commit"});
  stderr_->writes.clear();
  EXPECT_EQ(Exec(), 2);
  EXPECT_THAT(Err(), ::testing::HasSubstr("  --commit string\n    \tA commit.\n"));
  EXPECT_TRUE(heard.empty());
}

// finish returns the workflow's code before it comes to the save, so 0 and 1 both pass through
// unchanged. The workflow still changes the state and queues a stage, but only in memory.
TEST_F(AdapterTest, DryRunLeavesTheStateFileAsItWas) {
  const struct {
    int64_t workflow;
  } kCases[] = {{0}, {1}};
  for (const auto& c : kCases) {
    // Written anew for each case, so a file changed in the first could not affect the second.
    std::string path = dir.Write("s.json", kStateIn);
    Make({"-dry-run", path});
    int saves = 0;
    // Really saves besides counting, so an unwanted call would show both in the counter and in the
    // file.
    adapter->saveFn = [&](stateFile<tState>& s) -> Status {
      ++saves;
      return Save(path, s);
    };
    // What the workflow changes or queues would otherwise be written back.
    EXPECT_EQ(Exec([&](SDKState& sdk, tState& s) {
                s.Flags.Pull = true;
                sdk.QueueUpStages({"next"});
                return c.workflow;
              }),
              c.workflow);
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(ReadAll(path), kStateIn);
    EXPECT_EQ(Out(), "");
  }
}

}  // namespace
}  // namespace nw::sdk
