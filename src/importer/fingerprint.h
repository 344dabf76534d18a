#pragma once
// A finding's identity across runs (its UID). It must not change when lines
// above the finding are added or removed, so it never holds the line number
// when something better is known: the tool's own fingerprints, else the text
// of the flagged line as it stands in the repository's checkout.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace nw::importer {

// The lines of the checkout's files, each file read once.
class SourceLines {
 public:
  // `root` is the directory of the checkout; paths are relative to it.
  explicit SourceLines(std::string root) : root_(std::move(root)) {}

  // Line `line` (1-based) of the file at `path`, without its line end;
  // std::nullopt when the file cannot be read or is shorter.
  std::optional<std::string_view> Line(const std::string& path, int64_t line);

 private:
  std::string root_;
  std::map<std::string, std::optional<std::vector<std::string>>> files_;
};

// What identifies one result.
struct IdentityParts {
  std::string tool;
  std::string ruleId;
  std::string path;  // relative to the repository's root
  int64_t line = 0;
  std::map<std::string, std::string> fingerprints;
  std::map<std::string, std::string> partialFingerprints;
  // The flagged line's text: from the checkout, else the result's snippet.
  std::optional<std::string> lineText;
};

// "<rule>:<path>:<16 hex digits>", the digits a 64-bit FNV-1a hash of the
// tool, rule and path and of the first of: the fingerprints, the partial
// fingerprints, the line's text without blanks at either end, the line
// number. Equal parts give equal UIDs on every machine.
std::string FindingUID(const IdentityParts& parts);

}  // namespace nw::importer
