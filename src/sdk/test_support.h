#pragma once
// Test support for the runtime's tests: capturing sinks and log hooks, a
// scratch directory, and small described records that stand in for an
// adapter's state record.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"
#include "log/logger.h"
#include "log/sink.h"

namespace nw::sdk::testing {

// Records every write; fails every write when `fail` is set.
class CaptureSink final : public log::Sink {
 public:
  Status Write(std::string_view bytes) override;
  // All writes joined.
  std::string Text() const;

  std::vector<std::string> writes;
  bool fail = false;
};

// Installs a default logger whose entries are kept as "LEVEL: message"
// (e.g. "WARNING: ..."); puts the previous default logger back when destroyed.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // Forgets the lines captured so far.
  void Clear();

 private:
  class Hook;
  std::shared_ptr<Hook> hook_;
  std::shared_ptr<log::Logger> previous_;
};

// A fresh directory under the system's temporary directory, removed with its
// content when destroyed.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string Path(std::string_view name) const;
  // Writes `content` to the file `name` in the directory; returns its path.
  std::string Write(std::string_view name, std::string_view content) const;

 private:
  std::filesystem::path dir_;
};

// The whole content of a file, or nullopt when it cannot be read.
std::optional<std::string> ReadAll(const std::string& path);

// A small state record: an annotated record, an annotated list of records
// whose element nests an optional record, and unannotated containers.
struct tOwner {
  std::string Login;
  static const RecordDescriptor& Descriptor();
};
struct tRepo {
  std::string Name;    // in
  int64_t Number = 0;  // in
  tOwner Owner;        // in: an annotated record
  static const RecordDescriptor& Descriptor();
};
struct tDetail {
  std::string Text;
  static const RecordDescriptor& Descriptor();
};
struct tIssue {
  std::string UID;
  std::string File;  // omitted when empty
  int64_t Line = 0;  // omitted when 0
  std::optional<tDetail> Detail;
  static const RecordDescriptor& Descriptor();
};
struct tFindings {
  std::vector<tIssue> Issues;  // in
  static const RecordDescriptor& Descriptor();
};
struct tFlags {
  bool Pull = false;   // in, no description operation
  std::string Secret;  // in,sensitive
  static const RecordDescriptor& Descriptor();
};
struct tState {
  tRepo Repo;
  tFindings Findings;
  tFlags Flags;
  static const RecordDescriptor& Descriptor();
};

}  // namespace nw::sdk::testing

namespace nw::sdk::testing {

// The input model of tState as printed: name, type and the one command as
// given, two-blank indentation, no line feed at the end.
std::string ExpectedTStateModel(std::string_view name, std::string_view type, std::string_view command);

// The one warning the generator logs for tState (tFlags has no PullDesc).
inline constexpr std::string_view kTStateWarning =
    "cant find description method for Pull, please define a method 'PullDesc() string' in tFlags";

}  // namespace nw::sdk::testing
