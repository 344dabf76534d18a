// The whole input is a file's patch as GitHub's file listing sends it, read
// as batched posting reads it. Whatever it holds, the reader must not crash,
// and a patch it accepts must say exactly what its hunk headers say: the
// lines reported are the union of the head-side ranges of the headers
// ("@@ -a,b +c,d @@": lines c..c+d-1), as sorted ranges that neither
// overlap nor touch, whatever order the hunks come in. The same ranges added
// in the opposite order, or in two halves that are then merged, give the
// same result.

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fuzz/property.h"
#include "notewright/diff_lines.h"

namespace {

using Range = std::pair<int64_t, int64_t>;
using nw::notewright::CommentableLines;

std::optional<int64_t> number(std::string_view& s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end == s.data()) return std::nullopt;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return v;
}

// The head-side range of a hunk header, read on its own terms here: the
// number after " +" and the count after its comma (one without one); none
// for an empty head side. Only lines of a patch the reader accepted are
// given, and in such a patch every line that starts with "@@" is a header.
std::optional<Range> headSide(std::string_view line) {
  const size_t plus = line.find(" +");
  if (plus == std::string_view::npos) nw::fuzz::Violated("an accepted header without a head side", line);
  line.remove_prefix(plus + 2);
  std::optional<int64_t> start = number(line);
  std::optional<int64_t> count = int64_t{1};
  if (line.starts_with(',')) {
    line.remove_prefix(1);
    count = number(line);
  }
  if (!start || !count) nw::fuzz::Violated("an accepted header whose head side is not two numbers", line);
  if (*count == 0) return std::nullopt;
  return Range{*start, *start + *count - 1};
}

std::string describe(const std::vector<Range>& ranges) {
  std::string out;
  for (const auto& [first, last] : ranges) out += nw::Sprintf("%d-%d ", first, last);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view patch(reinterpret_cast<const char*>(data), size);
  nw::Result<CommentableLines> parsed = nw::notewright::ParsePatch(patch);
  if (!parsed) return 0;
  const std::vector<Range>& got = parsed->Ranges();

  // What the headers say, merged by sorting.
  std::vector<Range> headers;
  for (size_t start = 0; start < patch.size();) {
    size_t end = patch.find('\n', start);
    if (end == std::string_view::npos) end = patch.size();
    const std::string_view line = patch.substr(start, end - start);
    if (line.starts_with("@@")) {
      if (std::optional<Range> r = headSide(line)) headers.push_back(*r);
    }
    start = end + 1;
  }
  std::vector<Range> sorted = headers;
  std::ranges::sort(sorted);
  std::vector<Range> want;
  for (const Range& r : sorted) {
    if (!want.empty() && r.first <= want.back().second + 1) {
      want.back().second = std::max(want.back().second, r.second);
    } else {
      want.push_back(r);
    }
  }
  if (got != want)
    nw::fuzz::Violated("the lines reported are not the hunks' head sides", describe(got), describe(want));

  for (size_t i = 0; i < got.size(); ++i) {
    const auto& [first, last] = got[i];
    if (first < 1 || first > last) nw::fuzz::Violated("a range that is empty or starts before line 1", describe(got));
    if (i > 0 && got[i - 1].second + 1 >= first) nw::fuzz::Violated("ranges that overlap or touch", describe(got));
    if (!parsed->Contains(first) || !parsed->Contains(last) || parsed->Contains(first - 1) ||
        parsed->Contains(last + 1)) {
      nw::fuzz::Violated("Contains disagrees with the ranges", describe(got));
    }
  }

  CommentableLines reversed;
  for (auto it = headers.rbegin(); it != headers.rend(); ++it) reversed.Add(it->first, it->second);
  if (reversed.Ranges() != got) {
    nw::fuzz::Violated("the hunks added in the opposite order give other lines", describe(reversed.Ranges()),
                       describe(got));
  }
  CommentableLines front, back;
  for (size_t i = 0; i < headers.size(); ++i) (i % 2 == 0 ? front : back).Add(headers[i].first, headers[i].second);
  front.Merge(back);
  if (front.Ranges() != got) {
    nw::fuzz::Violated("two halves merged give other lines", describe(front.Ranges()), describe(got));
  }
  return 0;
}
