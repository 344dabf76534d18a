/*
 * Builds the texts and seeds for a fake GitHub held in server_, runs the built program against it
 * through the shell, and gathers what the run left behind. SetUp makes dir_, which holds the state
 * file and the files that catch the output and exit code. StartServer has to come before Writes,
 * Received and AddFault, and before StateFile when the inputs give no URL. Run writes the state
 * file and hands over to RunOn, which fills the RunResult that the Expect helpers check. The two
 * classes at the end serve runs in process, each swapping a global for its lifetime.
 */
#include "harness.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <random>

#include "base/format.h"
#include "base/platform.h"
#include "notewright/state.h"
#include "notewright/test_findings.h"
#include "sdk/sdk.h"

namespace nw::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// The status coreutils' timeout ends with when it had to stop the command.
constexpr int kTimedOut = 124;

}  // namespace

std::string ShellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so this closes the string, adds an escaped
      // quote and opens it again: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string Header(std::string_view from, std::string_view uid) {
  // kMarker ends with a line feed, so text appended to the header starts on its own line.
  return Sprintf("#### Automated PR Comment From %s\n<!-- %s -->\n%s", from, uid, kMarker);
}

std::string JSONText(std::string_view s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string StringIssue(std::string_view uid, std::string_view file, int line, std::string_view comment) {
  notewright::NotewrightIssue issue = notewright::testing::StringIssue(std::string(uid), std::string(file), line);
  issue.Comment = comment;
  return notewright::testing::IssueJSON(issue);
}

std::string TableIssue(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows) {
  std::vector<std::vector<std::string>> columns;
  for (auto& [a, b] : rows) columns.push_back({std::move(a), std::move(b)});
  return notewright::testing::IssueJSON(notewright::testing::TableIssue(std::string(uid), std::move(columns)));
}

// `resolved` needs at least one entry per row, since it is indexed without a check.
std::string TableBody(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows,
                      std::vector<bool> resolved) {
  std::string body = Header("scanner", uid) +
                     "Findings\n| Rule | File | Resolved / Filtered Out |\n"
                     "|------|------|-------------------------|\n";
  for (size_t i = 0; i < rows.size(); ++i) {
    body += Sprintf("| %s | %s | %s |\n", rows[i].first, rows[i].second,
                    resolved[i] ? ":white_check_mark:" : ":grey_exclamation:");
  }
  return body;
}

std::string Seed(const std::vector<Thread>& threads, const std::vector<Comment>& comments) {
  std::string t;
  for (const Thread& th : threads) {
    // Each entry starts with a brace, so `t` is empty only before the first one and no comma leads
    // or trails the list.
    if (!t.empty()) t += ",";
    t += Sprintf(R"({"id":%s,"path":"src/a.cc","line":%d,"outdated":%v,"comments":[{"author":%s,"body":%s}]})",
                 JSONText(th.id), th.line, th.outdated, JSONText(th.author), JSONText(th.body));
  }
  std::string c;
  for (const Comment& cm : comments) {
    if (!c.empty()) c += ",";
    c += Sprintf(R"({"id":%d,"author":%s,"body":%s})", cm.id, JSONText(cm.author), JSONText(cm.body));
  }
  return Sprintf(R"({"tokens":{%s:"nw-bot","alice-token":"alice"},"pulls":[{"owner":"acme",)"
                 R"("repo":"widgets","number":7,"headSha":"abc123","diff":{"src/a.cc":[10,11,12]},)"
                 R"("reviewThreads":[%s],"issueComments":[%s]}]})",
                 JSONText(kBotToken), t, c);
}

bool WindowsPrograms() {
  const char* os = std::getenv("NW_PROGRAMS_OS");
  // The null check must come first: a string_view cannot be built from a null pointer.
  return os != nullptr && std::string_view(os) == "windows";
}

void EndToEndTest::SetUp() {
  const char* build = std::getenv("NW_BUILD_DIR");
  ASSERT_NE(build, nullptr) << "NW_BUILD_DIR is not set";
  binary_ = std::filesystem::path(build) / "src" / "notewright" / "notewright";
  ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // A fresh folder per run: the same test may run at the same time from
  // another build tree on this machine.
  std::random_device rd;
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  do {
    dir_ = base / Sprintf("nw_e2e_%s_%s_%d", info->test_suite_name(), info->name(), static_cast<int64_t>(rd()));
  } while (!std::filesystem::create_directory(dir_));
}

void EndToEndTest::TearDown() {
  server_.reset();
  // After a failure the folder stays, with the state file and captured output in it. This also
  // covers a SetUp that stopped before dir_ was set.
  if (!HasFailure()) std::filesystem::remove_all(dir_);
}

// May be called again within a test: the new server replaces the old one, along with its faults
// and recorded requests. A failed ASSERT leaves only this function, so the caller carries on.
void EndToEndTest::StartServer(const std::string& seed, fake_github::Layout layout) {
  auto started = fake_github::FakeGithub::Start(layout);
  ASSERT_TRUE(started) << started.error().Text();
  server_ = std::move(*started);
  Status seeded = server_->Seed(seed);
  ASSERT_TRUE(seeded) << seeded.error().Text();
}

std::string EndToEndTest::StateFile(const Inputs& in) const {
  std::string issues;
  // Entries are pasted in as they are, so each must already be a JSON object, as StringIssue and
  // TableIssue return.
  for (const std::string& i : in.issues) issues += (issues.empty() ? "" : ",") + i;
  const std::string url = in.url.empty() && server_ ? server_->ApiBaseURL() : in.url;
  return Sprintf(R"({"data":{"github":{"repository":{"name":"widgets","pull":{"number":7},"owner":{"name":"acme"},)"
                 R"("branch":{"name":"feature"}},"user":{"token":%s},"api":{"url":%s}},)"
                 R"("notewright":{"issues":[%s]},"environment":{"scan":{"pull":%v}},"network":{"airGap":false}},)"
                 R"("extra":1})",
                 JSONText(in.token), JSONText(url), issues, in.pull);
}

RunResult EndToEndTest::Run(const Inputs& in) {
  const std::filesystem::path state = dir_ / "state.json";
  EXPECT_TRUE(platform::WriteFileReplacing(state.string(), StateFile(in)));
  std::string flags = in.logFlags;
  // These flags are quoted one by one and each stays a single argument, while logFlags is split by
  // the shell: "-new-log -debug" becomes two.
  for (const std::string& f : in.flags) flags += " " + ShellQuote(f);
  return RunOn(state.string(), flags, "", in.token);
}

namespace {

// The lines of `text`, each passed through `clean`.
std::vector<std::string> SplitLines(const std::string& text, const std::function<void(std::string&)>& clean) {
  std::vector<std::string> out;
  size_t start = 0;
  // A final line feed adds no empty entry: for "a\nb\n" `start` goes 0, 2, 4 and stops at the
  // size, giving "a" and "b". Empty lines in between are kept.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    clean(line);
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

}  // namespace

RunResult EndToEndTest::RunOn(const std::string& path, const std::string& flags, const std::string& prefix,
                              std::string_view token) {
  RunResult r;
  const std::filesystem::path out = dir_ / "out.txt";
  const std::filesystem::path err = dir_ / "err.txt";
  const std::filesystem::path rc = dir_ / "rc.txt";
  // Without this, a run that records no status would report the previous run's code instead of -1.
  std::filesystem::remove(rc);
  // A run that hangs is stopped (and killed if it ignores that), so a hang
  // fails the test instead of blocking the suite.
  const std::string cmd =
      Sprint("timeout -k 5 ", kRunLimitSeconds, " ", prefix, prefix.empty() ? "" : " ", ShellQuote(binary_.string()),
             " ", flags, " ", ShellQuote(path), " > ", ShellQuote(out.string()), " 2> ", ShellQuote(err.string()),
             "; echo $? > ", ShellQuote(rc.string()));
  (void)std::system(cmd.c_str());
  auto code = platform::ReadFile(rc.string());
  if (code) r.code = std::atoi(code->c_str());
  EXPECT_NE(r.code, kTimedOut) << "the run did not end within " << kRunLimitSeconds << " s";
  auto stdoutText = platform::ReadFile(out.string());
  auto stderrText = platform::ReadFile(err.string());
  if (stdoutText) {
    // "<time> [GitHub Notewright] LEVEL: message"
    r.lines = SplitLines(*stdoutText, [](std::string& line) {
      // Cuts through the first "] ". A line without it, as in the plain log form, is kept whole.
      if (size_t p = line.find("] "); p != std::string::npos) line.erase(0, p + 2);
    });
    r.output = *stdoutText;
  }
  if (stderrText) {
    // "2009/01/23 01:23:23 message"
    r.clientLines = SplitLines(*stderrText, [](std::string& line) {
      // Date, time and the space after them take 20 characters, the last at index 19. The size
      // test comes first to keep both lookups in range.
      if (line.size() > 20 && line[4] == '/' && line[19] == ' ') line.erase(0, 20);
    });
    r.output += *stderrText;
  }
  // Every string contains the empty string, so an empty token would fail each run.
  if (!token.empty()) {
    EXPECT_THAT(r.output, Not(HasSubstr(token))) << "the token is in the output";
  }
  // Reading a FIFO could block and /dev/zero never ends, so for such paths `state` stays empty.
  if (auto written = platform::CheckRegularFile(path); written) {
    if (auto text = platform::ReadFile(path)) r.state = *text;
  }
  return r;
}

std::vector<std::string> EndToEndTest::Writes() const {
  std::vector<std::string> out;
  for (const auto& req : server_->Requests()) {
    // Queries and mutations are both POSTs to the GraphQL path, so only the body tells them apart.
    if (req.Method == "PATCH" || (req.Method == "POST" && !req.Path.ends_with("graphql")) ||
        (req.Path.ends_with("graphql") && req.Body.find("mutation") != std::string::npos)) {
      out.push_back(req.Method + " " + req.Path);
    }
  }
  return out;
}

std::vector<std::string> EndToEndTest::Received() const {
  std::vector<std::string> out;
  for (const auto& req : server_->Requests()) out.push_back(Sprint(req.Method, " ", req.Path, " ", req.Status));
  return out;
}

void EndToEndTest::AddFault(fake_github::FaultRule rule) {
  Status added = server_->AddFault(std::move(rule));
  ASSERT_TRUE(added) << added.error().Text();
}

// Works on reference.json, leaving the state.json of a run alone. With no URL given, the text
// holds the current server's address, so call it after StartServer and again if the server is
// replaced.
std::string EndToEndTest::ExpectedStateFile(const Inputs& in) {
  const std::string path = (dir_ / "reference.json").string();
  EXPECT_TRUE(platform::WriteFileReplacing(path, StateFile(in)));
  notewright::State data;
  sdk::stateFile<notewright::State> file;
  file.Data = &data;
  Status loaded = sdk::Load(path, file);
  EXPECT_TRUE(loaded) << loaded.error().Text();
  Status saved = sdk::Save(path, file);
  EXPECT_TRUE(saved) << saved.error().Text();
  auto text = platform::ReadFile(path);
  return text ? *text : "";
}

void EndToEndTest::ExpectStateFileIntact(const RunResult& r, const std::string& expected) {
  EXPECT_EQ(r.state, expected);
  notewright::State data;
  sdk::stateFile<notewright::State> file;
  file.Data = &data;
  // Reads state.json from disk, so this fits results of Run, not of RunOn with another path.
  Status loaded = sdk::Load((dir_ / "state.json").string(), file);
  EXPECT_TRUE(loaded) << loaded.error().Text();
}

fake_github::FakeState PullState(int diffLines) {
  fake_github::FakeState state;
  state.Tokens = {{std::string(kBotToken), "nw-bot"}, {"alice-token", "alice"}};
  fake_github::PullRequest pr;
  pr.Owner = "acme";
  pr.Repo = "widgets";
  pr.Number = 7;
  pr.HeadSHA = "abc123";
  // With `diffLines` at 0 the loop never runs and the file has no entry in the diff at all.
  for (int64_t l = 1; l <= diffLines; ++l) pr.Diff["src/a.cc"].push_back(l);
  state.Pulls.push_back(std::move(pr));
  return state;
}

void ExpectWrittenBack(const RunResult& r) {
  // StateFile writes compact JSON starting {"data":{ so a file the program never rewrote fails
  // here.
  EXPECT_THAT(r.state, StartsWith("{\n  \"data\": {\n    \"github\": {")) << r.state;
  EXPECT_THAT(r.state, Not(HasSubstr("extra")));
}

}  // namespace nw::e2e

namespace nw::e2e {

// mock_ is declared before previous_ and so is built first, ready to be installed when previous_
// takes the logger it displaces.
CapturedLog::CapturedLog() : mock_(log::NewMockLogger()), previous_(log::ReplaceDefaultLogger(mock_)) {
  mock_->SetLevel(log::DebugLevel);
}

// Nested captures must end in reverse order, or an outer logger's replacement would be put back
// last.
CapturedLog::~CapturedLog() { log::ReplaceDefaultLogger(previous_); }

std::vector<std::string> CapturedLog::Lines() const {
  std::vector<std::string> out;
  for (std::string line : mock_->GetLogs()) {
    if (size_t p = line.find("] "); p != std::string::npos) line.erase(0, p + 2);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    out.push_back(std::move(line));
  }
  return out;
}

ClientConstructorGuard::ClientConstructorGuard(notewright::ClientConstructor replacement)
    : saved_(notewright::newClient) {
  notewright::newClient = std::move(replacement);
}

ClientConstructorGuard::~ClientConstructorGuard() { notewright::newClient = saved_; }

}  // namespace nw::e2e
