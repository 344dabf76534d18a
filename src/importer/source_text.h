#pragma once
// The checkout's files as texts, for placing SARIF regions in them: a
// region's lines and columns, or its character or byte offsets, turned into
// byte offsets of the file.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "importer/sarif.h"

namespace nw::importer {

// One file's text with the offsets at which its lines start.
class SourceText {
 public:
  explicit SourceText(std::string text);

  const std::string& Text() const { return text_; }
  size_t LineCount() const { return starts_.size(); }
  // Bytes [LineBegin(n), LineEnd(n)) are line n (1-based) without its line
  // end; LineNext(n) is where line n + 1 starts (the text's size after the
  // last line). Precondition: 1 <= n <= LineCount().
  size_t LineBegin(int64_t n) const { return starts_[static_cast<size_t>(n - 1)]; }
  size_t LineEnd(int64_t n) const;
  size_t LineNext(int64_t n) const;
  // The line that holds byte `offset` (1-based).
  int64_t LineOf(size_t offset) const;

 private:
  std::string text_;
  std::vector<size_t> starts_;
};

// How a run counts columns and character offsets (its "columnKind").
enum class ColumnUnit { kUtf16, kCodePoint, kUnknown };
ColumnUnit ColumnUnitOf(std::string_view columnKind);

// The bytes [begin, end) of `source` that `region` covers. Lines and columns
// are used when the region has a start line, else its byte or character
// offsets. std::nullopt when the region lies outside the text, is not whole
// characters, or, with kUnknown, means different bytes in the two units.
struct ByteRange {
  size_t begin;
  size_t end;
};
std::optional<ByteRange> RegionBytes(const SourceText& source, const sarif::Region& region, ColumnUnit unit);

// The texts of the checkout's files, each read once (as ReadSourceFile
// reads them); paths are relative to the checkout's root.
class SourceTexts {
 public:
  explicit SourceTexts(std::string root) : root_(std::move(root)) {}
  // nullptr when the file cannot be read.
  const SourceText* Get(const std::string& path);

 private:
  std::string root_;
  std::map<std::string, std::optional<SourceText>> files_;
};

}  // namespace nw::importer
