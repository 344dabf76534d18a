#include "harness.h"

#include <gmock/gmock.h>

#include <cstdlib>

#include "base/format.h"
#include "base/platform.h"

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
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
}

std::string Header(std::string_view from, std::string_view uid) {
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
  return Sprintf(R"({"uid":%s,"from":"lint","commentType":"string","file":%s,"lineNumber":%d,"comment":%s})",
                 JSONText(uid), JSONText(file), line, JSONText(comment));
}

std::string TableIssue(std::string_view uid, std::vector<std::pair<std::string, std::string>> rows) {
  std::string records;
  for (const auto& [a, b] : rows) {
    if (!records.empty()) records += ",";
    records += Sprintf(R"({"columns":[%s,%s]})", JSONText(a), JSONText(b));
  }
  return Sprintf(R"({"uid":%s,"from":"scanner","commentType":"table","commentTable":{"description":"Findings",)"
                 R"("heads":["Rule","File"],"records":[%s]}})",
                 JSONText(uid), records);
}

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

void EndToEndTest::SetUp() {
  const char* build = std::getenv("NW_BUILD_DIR");
  ASSERT_NE(build, nullptr) << "NW_BUILD_DIR is not set";
  binary_ = std::filesystem::path(build) / "src" / "notewright" / "notewright";
  ASSERT_TRUE(std::filesystem::exists(binary_)) << binary_;
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  dir_ = std::filesystem::temp_directory_path() / Sprintf("nw_e2e_%s_%s", info->test_suite_name(), info->name());
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

void EndToEndTest::TearDown() {
  server_.reset();
  if (!HasFailure()) std::filesystem::remove_all(dir_);
}

void EndToEndTest::StartServer(const std::string& seed, fake_github::Layout layout) {
  auto started = fake_github::FakeGithub::Start(layout);
  ASSERT_TRUE(started) << started.error().Text();
  server_ = std::move(*started);
  Status seeded = server_->Seed(seed);
  ASSERT_TRUE(seeded) << seeded.error().Text();
}

std::string EndToEndTest::StateFile(const Inputs& in) const {
  std::string issues;
  for (const std::string& i : in.issues) issues += (issues.empty() ? "" : ",") + i;
  const std::string url = in.url.empty() && server_ ? server_->ApiBaseURL() : in.url;
  return Sprintf(R"({"data":{"github":{"repository":{"name":"widgets","pull":{"number":7},"owner":{"name":"acme"},)"
                 R"("branch":{"name":"feature"}},"user":{"token":%s},"api":{"url":%s}},)"
                 R"("notewright":{"issues":[%s]},"environment":{"scan":{"pull":%v}},"network":{"airGap":false}},)"
                 R"("extra":1})",
                 JSONText(in.token), JSONText(url), issues, in.pull);
}

RunResult EndToEndTest::Run(const Inputs& in) {
  RunResult r;
  const std::filesystem::path state = dir_ / "state.json";
  const std::filesystem::path out = dir_ / "out.txt";
  const std::filesystem::path rc = dir_ / "rc.txt";
  EXPECT_TRUE(platform::WriteFileReplacing(state.string(), StateFile(in)));
  std::filesystem::remove(rc);
  std::string flags;
  for (const std::string& f : in.flags) flags += ShellQuote(f) + " ";
  // A run that hangs is stopped (and killed if it ignores that), so a hang
  // fails the test instead of blocking the suite.
  const std::string cmd = Sprint("timeout -k 5 ", kRunLimitSeconds, " ", ShellQuote(binary_.string()),
                                 " -new-log -debug ", flags, ShellQuote(state.string()), " > ", ShellQuote(out.string()),
                                 " 2>&1; echo $? > ", ShellQuote(rc.string()));
  (void)std::system(cmd.c_str());
  auto code = platform::ReadFile(rc.string());
  if (code) r.code = std::atoi(code->c_str());
  EXPECT_NE(r.code, kTimedOut) << "the run did not end within " << kRunLimitSeconds << " s";
  auto output = platform::ReadFile(out.string());
  if (output) {
    r.output = *output;
    // "<time> [GitHub Notewright] LEVEL: message"
    size_t start = 0;
    while (start < output->size()) {
      size_t end = output->find('\n', start);
      if (end == std::string::npos) end = output->size();
      std::string line = output->substr(start, end - start);
      if (size_t p = line.find("] "); p != std::string::npos) line.erase(0, p + 2);
      r.lines.push_back(line);
      start = end + 1;
    }
  }
  if (!in.token.empty()) {
    EXPECT_THAT(r.output, Not(HasSubstr(in.token))) << "the token is in the output";
  }
  auto written = platform::ReadFile(state.string());
  if (written) r.state = *written;
  return r;
}

std::vector<std::string> EndToEndTest::Writes() const {
  std::vector<std::string> out;
  for (const auto& req : server_->Requests()) {
    if (req.Method == "PATCH" || (req.Method == "POST" && !req.Path.ends_with("graphql")) ||
        req.Body.find("resolveReviewThread") != std::string::npos) {
      out.push_back(req.Method + " " + req.Path);
    }
  }
  return out;
}

void ExpectWrittenBack(const RunResult& r) {
  EXPECT_THAT(r.state, StartsWith("{\n  \"data\": {\n    \"github\": {")) << r.state;
  EXPECT_THAT(r.state, Not(HasSubstr("extra")));
}

}  // namespace nw::e2e
