#pragma once
// What the end-to-end tests share: the finding and comment texts the program
// reads and writes, the seed of the fake GitHub, and a fixture that starts the
// fake in process, writes a state file, runs the built program on it (bounded
// in time) and collects its exit code, its log lines and the file written back.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_github/server.h"
#include "fake_github/state.h"
#include "log/logger.h"
#include "log/mock_logger.h"
#include "notewright/workflow.h"

namespace nw::e2e {

// The access token of the program's account (nw-bot). Distinctive, so that a
// search of the program's output for it cannot hit anything else.
inline constexpr std::string_view kBotToken = "ghp_nwE2eBotToken4fQ9zK";

inline constexpr std::string_view kMarker = "<!-- Comment managed by Git Notewright, do not modify! -->\n";

// The header this program writes; spelled out here so that a change of the
// program's own texts shows up as a failure.
std::string Header(std::string_view from, std::string_view uid);

// `s` quoted for the shell: in single quotes, each inner one written '\''.
std::string ShellQuote(const std::string& s);

// Whether the programs under test are a Windows build (run under Wine by
// scripts/windows_test.sh, which sets NW_PROGRAMS_OS=windows). Cases that
// cannot apply there (POSIX modes, FIFOs and devices, another user, a
// file-size limit) are skipped, with the reason.
bool WindowsPrograms();

// `s` as a JSON string literal (quotes, backslashes and line feeds escaped).
std::string JSONText(std::string_view s);

// A review-comment finding of the "lint" adapter.
std::string StringIssue(std::string_view uid, std::string_view file, int line,
                        std::string_view comment = "Avoid magic numbers.");

// A table finding with heads Rule and File and one row per given pair.
std::string TableIssue(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows);

// The table comment this program writes for TableIssue, with each row's mark.
std::string TableBody(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows,
                      std::vector<bool> resolved);

struct Thread {
  std::string id;
  std::string author;
  std::string body;
  int line = 10;
  bool outdated = false;
};

struct Comment {
  int64_t id;
  std::string author;
  std::string body;
};

// Two accounts: nw-bot owns kBotToken, alice ("alice-token") is a person. Pull
// request acme/widgets#7 has lines 10 to 12 of src/a.cc in its diff.
std::string Seed(const std::vector<Thread>& threads, const std::vector<Comment>& comments);

// The two accounts of Seed, and pull request acme/widgets#7 (head abc123)
// with lines 1 to `diffLines` of src/a.cc in its diff and nothing on it yet.
fake_github::FakeState PullState(int diffLines);

struct Inputs {
  std::string token = std::string(kBotToken);
  std::string url;  // empty: the fake's base URL
  bool pull = true;
  std::vector<std::string> issues;
  std::vector<std::string> flags;            // given after the log flags
  std::string logFlags = "-new-log -debug";  // the log form; empty: plain lines
};

struct RunResult {
  int code = -1;
  std::vector<std::string> lines;        // "LEVEL: message" of every line on standard output
  std::vector<std::string> clientLines;  // the HTTP client's lines on standard error, without date and time
  std::string output;                    // standard output, then standard error, as written
  std::string state;                     // the state file after the run
};

class EndToEndTest : public ::testing::Test {
 protected:
  // A run that takes longer than this is killed and fails the test.
  static constexpr int kRunLimitSeconds = 60;

  void SetUp() override;
  void TearDown() override;

  void StartServer(const std::string& seed, fake_github::Layout layout = fake_github::Layout::kGitHubCom);

  // The state file for `in`; "extra" is not the program's, so the file
  // written back drops it.
  std::string StateFile(const Inputs& in) const;

  // Writes the state file, runs the program with the input's log flags and
  // flags on it and
  // collects the result. Fails the test when the run outlives
  // kRunLimitSeconds or when the token appears in its output.
  RunResult Run(const Inputs& in);

  // Runs the program with `flags` on the state file at `path` as it stands,
  // the command line `prefix` (for example setpriv or prlimit and their
  // arguments) in front of it, and collects the result like Run; `token` is
  // looked for in the output.
  RunResult RunOn(const std::string& path, const std::string& flags, const std::string& prefix = "",
                  std::string_view token = kBotToken);

  // "METHOD path" of the requests that change something on GitHub: REST
  // writes and GraphQL mutations.
  std::vector<std::string> Writes() const;

  // "METHOD path status" of every request the fake received.
  std::vector<std::string> Received() const;

  void AddFault(fake_github::FaultRule rule);

  // What the program writes back for `in` when nothing goes wrong: the
  // workflow never changes the state record, so that is the runtime's own
  // load and save of the same file.
  std::string ExpectedStateFile(const Inputs& in);

  // The state file after a run decodes as a state file and equals
  // `expected` byte for byte.
  void ExpectStateFileIntact(const RunResult& r, const std::string& expected);

  fake_github::PullRequest Pull() { return server_->State().Pulls.at(0); }

  std::filesystem::path binary_;
  std::filesystem::path dir_;
  std::unique_ptr<fake_github::FakeGithub> server_;
};

// The state file comes back rewritten by the program: indented, only its
// own keys.
void ExpectWrittenBack(const RunResult& r);

// Collects the default logger's lines as "LEVEL: message" while it lives,
// for runs of the workflow in process.
class CapturedLog {
 public:
  CapturedLog();
  ~CapturedLog();
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<std::string> Lines() const;

 private:
  std::shared_ptr<log::MockLogger> mock_;
  std::shared_ptr<log::Logger> previous_;
};

// Replaces the workflow's client constructor while it lives, so that a run
// in process can use the real client with other settings.
class ClientConstructorGuard {
 public:
  explicit ClientConstructorGuard(notewright::ClientConstructor replacement);
  ~ClientConstructorGuard();
  ClientConstructorGuard(const ClientConstructorGuard&) = delete;
  ClientConstructorGuard& operator=(const ClientConstructorGuard&) = delete;

 private:
  notewright::ClientConstructor saved_;
};

}  // namespace nw::e2e
