/*
 * Shared fixtures for tests. LogCapture swaps the default logger for one that feeds its Hook, so
 * entries logged through the default can be read back with Lines until the capture is destroyed.
 * The tState family of records belongs together with ExpectedTStateModel: a changed key,
 * annotation or description in a Descriptor needs the same change in that JSON text.
 */
#include "sdk/test_support.h"

#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

#include "log/exported.h"

namespace nw::sdk::testing {

Status CaptureSink::Write(std::string_view bytes) {
  // Recorded before `fail` is looked at, so a test can also see the writes that were refused.
  writes.emplace_back(bytes);
  if (fail) return Fail("write refused");
  return {};
}

std::string CaptureSink::Text() const {
  std::string all;
  for (const auto& w : writes) all += w;
  return all;
}

// Owned jointly by the LogCapture and the logger it is added to, so it stays alive while either
// still uses it.
class LogCapture::Hook final : public log::LogHook {
 public:
  std::vector<log::LogLevel> Levels() const override { return {log::AllLevels.begin(), log::AllLevels.end()}; }
  Status Fire(const log::LogEntry& e) override {
    std::string label(log::LevelName(e.Level()));
    // Upper-cases ASCII letters without regard to the locale: 'w' - 'a' + 'A' gives 'W', and
    // characters outside a to z stay as they are.
    for (char& c : label) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    // The label is local and needs no lock; only the shared list does.
    std::lock_guard<std::mutex> lock(mu);
    lines.push_back(label + ": " + e.Message());
    return {};
  }
  // Guards `lines`, here and in LogCapture's Lines and Clear, as entries may be logged from other
  // threads.
  mutable std::mutex mu;
  std::vector<std::string> lines;
};

LogCapture::LogCapture() : hook_(std::make_shared<Hook>()) {
  auto base = log::BaseLogger::New();
  // The hook keeps the entries, so the logger's own output is not needed.
  base->SetOutput(log::DiscardSink());
  base->SetLevel(log::DebugLevel);
  base->AddHook(hook_);
  // Installed last, once level and hook are set, so no entry reaches a half-configured logger. The
  // call returns the logger it displaced, which the destructor puts back.
  previous_ = log::ReplaceDefaultLogger(std::make_shared<log::LogEntry>(base->WithField("logger", "test")));
}

// Restores what was the default at construction, so captures that overlap must end in the reverse
// order of their creation.
LogCapture::~LogCapture() { log::ReplaceDefaultLogger(previous_); }

// Returns a copy made under the lock; entries logged later do not change it.
std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard<std::mutex> lock(hook_->mu);
  return hook_->lines;
}

void LogCapture::Clear() {
  std::lock_guard<std::mutex> lock(hook_->mu);
  hook_->lines.clear();
}

TempDir::TempDir() {
  std::random_device rd;
  auto base = std::filesystem::temp_directory_path();
  for (;;) {
    dir_ = base / ("nw_sdk_test_" + std::to_string(rd()) + std::to_string(rd()));
    // create_directory returns false for a directory that already exists, so a name clash leads to
    // another try instead of two tests sharing a directory. Other failures throw and end the loop.
    if (std::filesystem::create_directory(dir_)) break;
  }
}

TempDir::~TempDir() {
  // The error_code overloads are used so that a failed cleanup does not throw out of the
  // destructor; the error is ignored.
  std::error_code ec;
  // A test may have taken away rights on the directory, and its entries can only be removed with
  // write and search permission. Only the directory itself is treated, not its subdirectories.
  std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(dir_, ec);
}

// An empty name gives the directory itself, with a trailing separator.
std::string TempDir::Path(std::string_view name) const { return (dir_ / name).string(); }

std::string TempDir::Write(std::string_view name, std::string_view content) const {
  std::string path = Path(name);
  // Binary mode keeps line feeds as given, and truncation drops earlier content. The stream closes
  // on return, before the caller uses the path.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(content.data(), static_cast<std::streamsize>(content.size()));
  return path;
}

std::optional<std::string> ReadAll(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) return std::nullopt;
  std::ostringstream ss;
  // For an empty file this sets the fail bit of `ss`, but str() still gives an empty text, which
  // stays distinct from the nullopt of a file that cannot be opened.
  ss << f.rdbuf();
  return ss.str();
}

// A description is tied to its field by name: `LoginDesc` belongs to `Login` and appears in the
// expected model as the description of `login`.
const RecordDescriptor& tOwner::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tOwner>("tOwner")
                                        .Field("Login", &tOwner::Login, "login")
                                        .Describe("LoginDesc", "Login of the owner")
                                        .Build();
  return d;
}

const RecordDescriptor& tRepo::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tRepo>("tRepo")
                                        .Field("Name", &tRepo::Name, "name", "in")
                                        .Field("Number", &tRepo::Number, "number", "in")
                                        .Field("Owner", &tRepo::Owner, "owner", "in")
                                        .Describe("NameDesc", "Repository <name>")
                                        .Describe("NumberDesc", "Pull request number")
                                        .Describe("OwnerDesc", "Repository owner")
                                        .Build();
  return d;
}

const RecordDescriptor& tDetail::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tDetail>("tDetail")
                                        .Field("Text", &tDetail::Text, "text")
                                        .Describe("TextDesc", "Detail text")
                                        .Build();
  return d;
}

// Enters the model as the element type of findings.issues and brings tDetail along through its
// optional field. The blank at the end of `Issue id ` is part of the expected text.
const RecordDescriptor& tIssue::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tIssue>("tIssue")
                                        .Field("UID", &tIssue::UID, "uid")
                                        .Field("File", &tIssue::File, "file,omitempty")
                                        .Field("Line", &tIssue::Line, "line,omitempty")
                                        .Field("Detail", &tIssue::Detail, "detail,omitempty")
                                        .Describe("UIDDesc", "Issue id ")
                                        .Describe("FileDesc", "File path")
                                        .Describe("LineDesc", "Line number")
                                        .Describe("DetailDesc", "Details")
                                        .Build();
  return d;
}

const RecordDescriptor& tFindings::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tFindings>("tFindings")
                                        .Field("Issues", &tFindings::Issues, "issues", "in")
                                        .Describe("IssuesDesc", "The findings")
                                        .Build();
  return d;
}

// Pull has no Describe call, so its description in the model is empty and kTStateWarning names it.
// `sensitive` is what yields isSensitive for flags.secret.
const RecordDescriptor& tFlags::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tFlags>("tFlags")
                                        .Field("Pull", &tFlags::Pull, "pull", "in")
                                        .Field("Secret", &tFlags::Secret, "secret", "in,sensitive")
                                        .Describe("SecretDesc", "A secret")
                                        .Build();
  return d;
}

// These keys form the first part of the model's paths: `repo` and `name` give repo.name. The three
// fields carry no annotation themselves; those of the nested records count.
const RecordDescriptor& tState::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<tState>("tState")
                                        .Field("Repo", &tState::Repo, "repo")
                                        .Field("Findings", &tState::Findings, "findings")
                                        .Field("Flags", &tState::Flags, "flags")
                                        .Build();
  return d;
}

}  // namespace nw::sdk::testing

namespace nw::sdk::testing {

// The entries under `types` and `model` are sorted by key, so `uid` comes last although it is
// declared first. The `in` list is ordered differently: plain fields first, then the record and
// the list.
std::string ExpectedTStateModel(std::string_view name, std::string_view type, std::string_view command) {
  std::string out = R"({
  "name": "$NAME",
  "type": "$TYPE",
  "stage": "STAGE_PLACE_HOLDER",
  "config": {
    "command": [
      "$COMMAND"
    ],
    "in": [
      "repo.name",
      "repo.number",
      "flags.pull",
      "flags.secret",
      "repo.owner.*",
      "findings.issues"
    ],
    "out": null
  },
  "types": {
    "tDetail": {
      "text": {
        "description": "Detail text",
        "type": "string"
      }
    },
    "tIssue": {
      "detail": {
        "description": "Details",
        "type": "tDetail"
      },
      "file": {
        "description": "File path",
        "type": "string"
      },
      "line": {
        "description": "Line number",
        "type": "int"
      },
      "uid": {
        "description": "Issue id ",
        "type": "string"
      }
    },
    "tOwner": {
      "login": {
        "description": "Login of the owner",
        "type": "string"
      }
    }
  },
  "model": {
    "findings.issues": {
      "description": "The findings",
      "type": "[]tIssue"
    },
    "flags.pull": {
      "description": "",
      "type": "bool"
    },
    "flags.secret": {
      "description": "A secret",
      "type": "string",
      "isSensitive": true
    },
    "repo.name": {
      "description": "Repository \u003cname\u003e",
      "type": "string"
    },
    "repo.number": {
      "description": "Pull request number",
      "type": "int"
    },
    "repo.owner": {
      "description": "Repository owner",
      "type": "tOwner"
    }
  }
})";
  // Replaces the first occurrence only, which is enough as each placeholder occurs once. If a key
  // were missing from the text, find would return npos and replace would throw std::out_of_range.
  auto replace = [&out](std::string_view key, std::string_view value) {
    size_t at = out.find(key);
    out.replace(at, key.size(), value);
  };
  // The values go in as they are, without JSON escaping, and one must not contain a placeholder
  // that is replaced after it.
  replace("$NAME", name);
  replace("$TYPE", type);
  replace("$COMMAND", command);
  return out;
}

}  // namespace nw::sdk::testing
