#pragma once
// The lines of a checkout's file that findings' identities rest on: read in
// one pass that stops after the last line needed, never past
// kMaxSourceBytes of a file, keeping at most kMaxLineBytes of a line. Only a
// regular file inside the checkout is read: a symbolic link that leads out
// of it, a FIFO or a device (/dev/zero) counts as a file that cannot be read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nw::importer {

// The part of a line that is kept; a longer line is cut there.
inline constexpr size_t kMaxLineBytes = size_t{1} << 20;
// How far into a file lines are read.
inline constexpr size_t kMaxSourceBytes = size_t{256} << 20;

struct SourceLine {
  std::string text;  // without its line end ("\n", "\r\n")
  // The nearest lines above and below that are not blank (white space
  // only), nearest first; as many as were asked for, fewer at the file's ends.
  std::vector<std::string> above;
  std::vector<std::string> below;
};

// The lines of the file `path` (relative to the checkout `root`) that
// `wanted` names, each with the number of non-blank neighbours wanted on
// either side (0: the line alone). A line the file does not have (or has
// past kMaxSourceBytes) is missing from the result, and so is every line of
// a file that cannot be opened or read. Lines are numbered from 1.
std::map<int64_t, SourceLine> ReadSourceLines(const std::string& root, const std::string& path,
                                              const std::map<int64_t, int>& wanted);

// The whole text of the file `path` inside the checkout `root`, read under
// the same rules (a regular file inside the checkout, no open that waits);
// std::nullopt when it cannot be read or is larger than kMaxSourceBytes.
std::optional<std::string> ReadSourceFile(const std::string& root, const std::string& path);

}  // namespace nw::importer
