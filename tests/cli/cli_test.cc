// Runs the built notewright binary for what the runtime itself decides: the
// usage text, command-line errors, the printed input model, a failed load and
// the state file written back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "sdk/test_support.h"

namespace {

using nw::sdk::testing::ReadAll;
using nw::sdk::testing::TempDir;

struct Outcome {
  int exit = -1;
  std::string out, err;
};

std::string ShellQuote(const std::string& s) {
  std::string q = "'";
  for (char c : s) {
    if (c == '\'') {
      q += "'\\''";
    } else {
      q += c;
    }
  }
  return q + "'";
}

// The program to run: the build's own, or the one NW_NOTEWRIGHT_PROGRAM
// names (a wrapper that runs a Windows build under Wine); and the path it
// sees itself started as, which its usage text names (Windows passes a
// program the full path of its file).
std::string Program() {
  const char* program = std::getenv("NW_NOTEWRIGHT_PROGRAM");
  return program != nullptr ? program : NW_NOTEWRIGHT_BIN;
}
std::string ProgramAsStarted() {
  const char* name = std::getenv("NW_NOTEWRIGHT_STARTED_AS");
  return name != nullptr ? name : Program();
}

// Runs the binary with `args` through the shell, capturing both streams and
// the exit code in files of `dir`. `env` (NAME=VALUE words) goes before the
// command.
Outcome RunBinary(const TempDir& dir, const std::vector<std::string>& args, const std::string& env = "") {
  std::string cmd = env.empty() ? "" : env + " ";
  cmd += ShellQuote(Program());
  for (const auto& a : args) cmd += " " + ShellQuote(a);
  cmd += " >" + ShellQuote(dir.Path("stdout")) + " 2>" + ShellQuote(dir.Path("stderr"));
  cmd += " </dev/null; echo $? >" + ShellQuote(dir.Path("rc"));
  Outcome o;
  if (std::system(cmd.c_str()) != 0) return o;
  o.exit = std::stoi(ReadAll(dir.Path("rc")).value_or("-1"));
  o.out = ReadAll(dir.Path("stdout")).value_or("");
  o.err = ReadAll(dir.Path("stderr")).value_or("");
  return o;
}

const std::string kUsage = std::string("Usage of ") + ProgramAsStarted() +
                           ":\n"
                           "  --batch-review\n    \tPost the review comments that fit the diff as a few reviews "
                           "instead of one request each.\n"
                           "  --commit string\n    \tPut review comments on this commit (the scanned one) instead "
                           "of the pull request's head; the head when GitHub refuses it.\n"
                           "  --debug\n    \tSet the logging level to DEBUG.\n"
                           "  --dry-run\n    \tRead everything but write nothing: print the writes a run would "
                           "make; the state file is not written back.\n"
                           "  --json-log\n    \tSet the logs to json structure log.\n"
                           "  --model\n    \tPrint the schemas and types to stdout.\n"
                           "  --multi-line\n    \tRead endLineNumber and comment over all lines of a finding where "
                           "GitHub allows it.\n"
                           "  --name string\n    \tSet adapter name. (default \"GitHub Notewright\")\n"
                           "  --new-log\n    \tWrite structured log lines with time, name and level.\n"
                           "  --scope-from\n    \tResolve and rewrite only earlier comments from the reporters of "
                           "this run's findings.\n"
                           "  --stage string\n    \tSet the stage of current adapter.\n"
                           "  --version\n    \tPrint the version and exit.\n";

// What the runtime decides before it reads a state file: help, version, and a
// command line without the state file.
TEST(NotewrightBinaryTest, HelpVersionAndAMissingStateFileArgument) {
  const struct {
    std::vector<std::string> args;
    int exit;
    std::string out, err;
  } kCases[] = {
      {{"--help"}, 0, "", kUsage},
      {{"-h", "state.json"}, 0, "", kUsage},
      {{"-version"}, 0, "notewright " NW_VERSION "\n", ""},
      {{"--version", "state.json"}, 0, "notewright " NW_VERSION "\n", ""},
      {{}, 2, "", "missing state file: give its path as the last argument\n" + kUsage},
      {{"-dry-run"},
       2,
       "",
       "missing state file: -dry-run is a flag; give the state file's path as the last argument\n" + kUsage},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    Outcome o = RunBinary(dir, c.args);
    std::string name = c.args.empty() ? "(none)" : c.args.front();
    EXPECT_EQ(o.exit, c.exit) << name;
    EXPECT_EQ(o.out, c.out) << name;
    EXPECT_EQ(o.err, c.err) << name;
  }
}

TEST(NotewrightBinaryTest, UndefinedFlagExits2) {
  TempDir dir;
  std::string state = dir.Write("state.json", R"({"data":{}})");
  Outcome o = RunBinary(dir, {"-verbose", state});
  EXPECT_EQ(o.exit, 2);
  EXPECT_TRUE(o.err.starts_with("flag provided but not defined: -verbose\nUsage of ")) << o.err;
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(ReadAll(state), R"({"data":{}})");
}

// The model the program prints, kept as a fixture shared with the unit test
// of the state record.
std::string ExpectedModel() {
  const char* src = std::getenv("NW_SOURCE_DIR");
  auto text = ReadAll(std::string(src ? src : ".") + "/tests/fixtures/model.json");
  return text.value_or("<missing tests/fixtures/model.json>");
}
TEST(NotewrightBinaryTest, ModelFlagPrintsTheInputModel) {
  TempDir dir;
  Outcome o = RunBinary(dir, {"-model"});
  EXPECT_EQ(o.exit, 0);
  // The model names the program's file as it was started: notewright.exe
  // on Windows.
  std::string model = ExpectedModel();
  const std::string started = ProgramAsStarted();
  const std::string file = started.substr(started.find_last_of("/\\") + 1);
  if (size_t at = model.find("\"notewright\"\n"); at != std::string::npos) model.replace(at + 1, 10, file);
  EXPECT_EQ(o.out, std::string("cant find description method for AirGap, please define a method "
                               "'AirGapDesc() string' in network\n") +
                       model);
  EXPECT_EQ(o.err, "");
}

TEST(NotewrightBinaryTest, MissingStateFileExits1AndIsNotCreated) {
  TempDir dir;
  std::string state = dir.Path("state.json");
  Outcome o = RunBinary(dir, {state});
  EXPECT_EQ(o.exit, 1);
  EXPECT_EQ(o.out, "open " + state + ": no such file or directory\n");
  EXPECT_FALSE(ReadAll(state).has_value());
}

// Another JSON file named by mistake in place of the state file (the SARIF
// log meant for notewright-import, a package.json, a list) is refused and
// left as it was, not written back as an empty state. An empty object still
// is one.
TEST(NotewrightBinaryTest, AFileThatIsNoStateFileIsRefusedAndLeftAlone) {
  const struct {
    const char* file;
    std::string content;
    std::string out;  // after the path
  } kCases[] = {
      {"scan.sarif",
       R"({"$schema": "https://json.schemastore.org/sarif-2.1.0.json", "version": "2.1.0",)"
       "\n"
       R"( "runs": [{"tool": {"driver": {"name": "lint"}}, "results": [{"message": {"text": "m"}}]}]})",
       " is not a state file: it has none of the keys data, schema, types, adapters, stages\n"},
      {"package.json", "{\n  \"name\": \"web\",\n  \"version\": \"1.0.0\",\n  \"scripts\": {\"test\": \"jest\"}\n}\n",
       " is not a state file: it has none of the keys data, schema, types, adapters, stages\n"},
      {"list.json", R"([{"data": {"environment": {"scan": {"pull": false}}}}])",
       " is not a state file: it holds a JSON array, not an object\n"},
  };
  for (const auto& c : kCases) {
    TempDir dir;
    std::string path = dir.Write(c.file, c.content);
    Outcome o = RunBinary(dir, {path});
    EXPECT_EQ(o.exit, 1) << c.file;
    EXPECT_EQ(o.out, path + c.out) << c.file;
    EXPECT_EQ(o.err, "") << c.file;
    EXPECT_EQ(ReadAll(path), c.content) << c.file;
  }

  TempDir dir;
  std::string path = dir.Write("state.json", "{}");
  Outcome o = RunBinary(dir, {path});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "The pipeline is not triggerd by MR/PR, skipping provide review comments\n");
  EXPECT_EQ(ReadAll(path), R"({
  "data": {
    "github": {
      "repository": {
        "name": "",
        "pull": {
          "number": 0
        },
        "owner": {
          "name": ""
        },
        "branch": {
          "name": ""
        }
      },
      "user": {
        "token": ""
      },
      "api": {
        "url": ""
      }
    },
    "notewright": {
      "issues": null
    },
    "environment": {
      "scan": {
        "pull": false
      }
    },
    "network": {
      "airGap": false
    }
  }
}
)");
}

TEST(NotewrightBinaryTest, StateFileIsWrittenBack) {
  TempDir dir;
  std::string state = dir.Write("state.json", R"({
    "Data": {
      "environment": {"scan": {"pull": false}},
      "github": {"repository": {"name": "repo", "pull": {"number": 12}}, "user": {"token": "t"}, "x": 1},
      "notewright": {"issues": [
        {"uid": "u1", "from": "lint", "commentType": "string", "comment": "a <b> & c",
         "file": "a.go", "lineNumber": 3, "extra": {"k": [1]}}
      ]},
      "orvane": {"log": {"debug": true}}
    },
    "schema": {"github.user.token": {"type": "string", "isSensitive": true, "description": ""}},
    "adapters": [ {"name" : "prev",  "ok": true} ],
    "stages": [],
    "unknown": "dropped"
  })");
  Outcome o = RunBinary(dir, {state});
  EXPECT_EQ(o.exit, 0);
  EXPECT_EQ(o.out, "The pipeline is not triggerd by MR/PR, skipping provide review comments\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(ReadAll(state), R"({
  "data": {
    "github": {
      "repository": {
        "name": "repo",
        "pull": {
          "number": 12
        },
        "owner": {
          "name": ""
        },
        "branch": {
          "name": ""
        }
      },
      "user": {
        "token": "t"
      },
      "api": {
        "url": ""
      }
    },
    "notewright": {
      "issues": [
        {
          "uid": "u1",
          "file": "a.go",
          "lineNumber": 3,
          "from": "lint",
          "commentType": "string",
          "comment": "a \u003cb\u003e \u0026 c"
        }
      ]
    },
    "environment": {
      "scan": {
        "pull": false
      }
    },
    "network": {
      "airGap": false
    }
  },
  "schema": {
    "github.user.token": {
      "type": "string",
      "isSensitive": true
    }
  },
  "adapters": [
    {
      "name": "prev",
      "ok": true
    }
  ]
}
)");
}

// libcurl and the libraries it brings cost most of a short run's start, so
// they are loaded only when a request is about to be made: a run that stops at
// the pull-request gate never loads them. The loader's own trace tells.
TEST(NotewrightBinaryTest, ARunThatStopsAtTheGateDoesNotLoadLibcurl) {
  TempDir dir;
  std::string state = dir.Write("state.json", R"({"data": {"environment": {"scan": {"pull": false}}}})");
  Outcome o = RunBinary(dir, {state}, "LD_DEBUG=files");
  EXPECT_EQ(o.exit, 0);
  ASSERT_NE(o.err.find("file=libc.so.6"), std::string::npos) << "no loader trace to read:\n" << o.err;
  EXPECT_EQ(o.err.find("libcurl"), std::string::npos) << o.err;
}

}  // namespace
