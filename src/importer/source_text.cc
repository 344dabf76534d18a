#include "importer/source_text.h"

#include <algorithm>

#include "base/utf8.h"
#include "importer/source_lines.h"

namespace nw::importer {

namespace {

// Advances from byte `at` of `text` by `count` characters counted in `unit`
// (kUnknown is not accepted here), stopping at `limit`. std::nullopt when
// the count ends inside a character or runs past `limit`.
std::optional<size_t> Advance(std::string_view text, size_t at, int64_t count, ColumnUnit unit, size_t limit) {
  while (count > 0) {
    if (at >= limit) return std::nullopt;
    char32_t cp = 0;
    size_t len = 1;
    if (!utf8::Decode(text.substr(at, limit - at), &cp, &len)) {
      cp = 0xFFFD;
      len = 1;
    }
    int64_t units = unit == ColumnUnit::kUtf16 && cp >= 0x10000 ? 2 : 1;
    if (units > count) return std::nullopt;
    count -= units;
    at += len;
  }
  return at;
}

std::optional<ByteRange> RegionBytesIn(const SourceText& source, const sarif::Region& r, ColumnUnit unit) {
  const std::string& text = source.Text();
  if (r.StartLine) {
    const int64_t first = *r.StartLine;
    const int64_t last = r.EndLine.value_or(first);
    const auto lines = static_cast<int64_t>(source.LineCount());
    // Column 1 of the line after the last one is the text's end, when the
    // text ends with a line end: a region that deletes the last line.
    const bool pastTheEnd = last == lines + 1 && r.EndColumn == 1 && text.ends_with('\n');
    if (first < 1 || last < first || (last > lines && !pastTheEnd) || first > lines) return std::nullopt;
    auto begin = Advance(text, source.LineBegin(first), r.StartColumn.value_or(1) - 1, unit, source.LineEnd(first));
    // Without an end column the region runs to the end of its last line.
    std::optional<size_t> end = pastTheEnd ? text.size() : source.LineEnd(last);
    if (r.EndColumn && !pastTheEnd) {
      end = Advance(text, source.LineBegin(last), *r.EndColumn - 1, unit, source.LineNext(last));
    }
    if (!begin || !end || *end < *begin) return std::nullopt;
    return ByteRange{*begin, *end};
  }
  if (r.ByteOffset >= 0) {
    const auto begin = static_cast<size_t>(r.ByteOffset);
    const size_t end = begin + static_cast<size_t>(std::max<int64_t>(0, r.ByteLength.value_or(0)));
    if (end > text.size()) return std::nullopt;
    return ByteRange{begin, end};
  }
  if (r.CharOffset >= 0) {
    auto begin = Advance(text, 0, r.CharOffset, unit, text.size());
    if (!begin) return std::nullopt;
    auto end = Advance(text, *begin, std::max<int64_t>(0, r.CharLength.value_or(0)), unit, text.size());
    if (!end) return std::nullopt;
    return ByteRange{*begin, *end};
  }
  return std::nullopt;
}

}  // namespace

SourceText::SourceText(std::string text) : text_(std::move(text)) {
  starts_.push_back(0);
  for (size_t i = 0; i < text_.size(); ++i) {
    if (text_[i] == '\n' && i + 1 < text_.size()) starts_.push_back(i + 1);
  }
}

size_t SourceText::LineEnd(int64_t n) const {
  size_t end = LineNext(n);
  if (end > LineBegin(n) && text_[end - 1] == '\n') --end;
  if (end > LineBegin(n) && text_[end - 1] == '\r') --end;
  return end;
}

size_t SourceText::LineNext(int64_t n) const {
  return static_cast<size_t>(n) < starts_.size() ? starts_[static_cast<size_t>(n)] : text_.size();
}

int64_t SourceText::LineOf(size_t offset) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), offset);
  return static_cast<int64_t>(it - starts_.begin());
}

ColumnUnit ColumnUnitOf(std::string_view columnKind) {
  if (columnKind == "utf16CodeUnits") return ColumnUnit::kUtf16;
  if (columnKind == "unicodeCodePoints") return ColumnUnit::kCodePoint;
  return ColumnUnit::kUnknown;
}

std::optional<ByteRange> RegionBytes(const SourceText& source, const sarif::Region& region, ColumnUnit unit) {
  if (unit != ColumnUnit::kUnknown) return RegionBytesIn(source, region, unit);
  // A run that does not say how it counts: only what both ways agree on.
  auto utf16 = RegionBytesIn(source, region, ColumnUnit::kUtf16);
  auto points = RegionBytesIn(source, region, ColumnUnit::kCodePoint);
  if (!utf16 || !points || utf16->begin != points->begin || utf16->end != points->end) return std::nullopt;
  return utf16;
}

const SourceText* SourceTexts::Get(const std::string& path) {
  auto [it, added] = files_.try_emplace(path);
  if (added) {
    if (auto text = ReadSourceFile(root_, path)) it->second.emplace(std::move(*text));
  }
  return it->second ? &*it->second : nullptr;
}

}  // namespace nw::importer
