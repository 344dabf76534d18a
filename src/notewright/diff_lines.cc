#include "notewright/diff_lines.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>

#include "base/format.h"

namespace nw::notewright {

namespace {

// Line numbers beyond this are taken as a malformed header rather than a file.
constexpr int64_t kMaxLine = int64_t{1} << 40;

struct HunkHeader {
  int64_t oldStart = 0, oldCount = 1;
  int64_t newStart = 0, newCount = 1;
};

// Reads a decimal number at the front of `s` and removes it.
std::optional<int64_t> TakeNumber(std::string_view& s) {
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end == s.data() || v < 0 || v > kMaxLine) return std::nullopt;
  s.remove_prefix(static_cast<size_t>(end - s.data()));
  return v;
}

// "start[,count]"; a missing count means one line.
bool TakeRange(std::string_view& s, int64_t& start, int64_t& count) {
  auto first = TakeNumber(s);
  if (!first) return false;
  start = *first;
  count = 1;
  if (s.starts_with(',')) {
    s.remove_prefix(1);
    auto n = TakeNumber(s);
    if (!n) return false;
    count = *n;
  }
  return true;
}

// "@@ -a[,b] +c[,d] @@" with anything after it (the enclosing section).
std::optional<HunkHeader> ParseHeader(std::string_view line) {
  HunkHeader h;
  if (!line.starts_with("@@ -")) return std::nullopt;
  line.remove_prefix(4);
  if (!TakeRange(line, h.oldStart, h.oldCount) || !line.starts_with(" +")) return std::nullopt;
  line.remove_prefix(2);
  if (!TakeRange(line, h.newStart, h.newCount) || !line.starts_with(" @@")) return std::nullopt;
  // A hunk with head-side lines starts at line 1 or later.
  if (h.newCount > 0 && h.newStart == 0) return std::nullopt;
  return h;
}

}  // namespace

bool CommentableLines::Contains(int64_t line) const {
  // The first range that ends at or after the line.
  auto it = std::lower_bound(ranges_.begin(), ranges_.end(), line,
                             [](const std::pair<int64_t, int64_t>& r, int64_t l) { return r.second < l; });
  return it != ranges_.end() && it->first <= line;
}

void CommentableLines::Add(int64_t first, int64_t last) {
  // The usual case: after every range there is, or touching the last one.
  if (ranges_.empty() || ranges_.back().second + 1 < first) {
    ranges_.emplace_back(first, last);
    return;
  }
  if (ranges_.back().first <= first) {
    ranges_.back().second = std::max(ranges_.back().second, last);
    return;
  }
  // Out of order: every range from the first that reaches first - 1 to the
  // last that starts by last + 1 overlaps or touches the new one.
  auto from = std::lower_bound(ranges_.begin(), ranges_.end(), first - 1,
                               [](const std::pair<int64_t, int64_t>& r, int64_t l) { return r.second < l; });
  auto to = std::upper_bound(from, ranges_.end(), last + 1,
                             [](int64_t l, const std::pair<int64_t, int64_t>& r) { return l < r.first; });
  if (from == to) {
    ranges_.emplace(from, first, last);
    return;
  }
  from->first = std::min(from->first, first);
  from->second = std::max(std::prev(to)->second, last);
  ranges_.erase(std::next(from), to);
}

bool CommentableLines::InOneHunk(int64_t first, int64_t last) const {
  // The first hunk that ends at or after `first`.
  auto it = std::lower_bound(hunks_.begin(), hunks_.end(), first,
                             [](const std::pair<int64_t, int64_t>& h, int64_t l) { return h.second < l; });
  return it != hunks_.end() && it->first <= first && last <= it->second;
}

void CommentableLines::AddHunk(int64_t first, int64_t last) {
  Add(first, last);
  // Hunks of one patch come in ascending order and apart.
  if (hunks_.empty() || hunks_.back().second < first) {
    hunks_.emplace_back(first, last);
    return;
  }
  std::vector<std::pair<int64_t, int64_t>> one = {{first, last}};
  mergeHunks(one);
}

void CommentableLines::mergeHunks(const std::vector<std::pair<int64_t, int64_t>>& more) {
  std::vector<std::pair<int64_t, int64_t>> all;
  all.reserve(hunks_.size() + more.size());
  std::ranges::merge(hunks_, more, std::back_inserter(all));
  hunks_.clear();
  for (const auto& [first, last] : all) {
    if (!hunks_.empty() && first <= hunks_.back().second) {
      hunks_.back().second = std::max(hunks_.back().second, last);
    } else {
      hunks_.emplace_back(first, last);
    }
  }
}

void CommentableLines::Merge(const CommentableLines& other) {
  if (other.ranges_.empty()) return;
  std::vector<std::pair<int64_t, int64_t>> all;
  all.reserve(ranges_.size() + other.ranges_.size());
  std::ranges::merge(ranges_, other.ranges_, std::back_inserter(all));
  ranges_.clear();
  // In ascending order of their starts, each takes the constant-time path.
  for (const auto& [first, last] : all) Add(first, last);
  mergeHunks(other.hunks_);
}

Result<CommentableLines> ParsePatch(std::string_view patch) {
  if (patch.size() > kMaxPatchBytes) {
    return Fail(Errorf("a patch of %d bytes is longer than the %d read", patch.size(), kMaxPatchBytes));
  }
  CommentableLines lines;
  // The patch's final line feed ends its last line; it does not start another.
  if (patch.ends_with('\n')) patch.remove_suffix(1);
  if (patch.empty()) return lines;

  int64_t oldLeft = 0, newLeft = 0;  // lines the current hunk still holds
  bool inHunk = false;
  int64_t number = 0;  // position in the patch, for messages
  size_t start = 0;
  while (start <= patch.size()) {
    size_t end = patch.find('\n', start);
    if (end == std::string_view::npos) end = patch.size();
    const std::string_view line = patch.substr(start, end - start);
    start = end + 1;
    ++number;

    if (!inHunk || (oldLeft == 0 && newLeft == 0)) {
      // Between hunks: a remark about the previous hunk's last line, or the
      // next hunk's header.
      if (inHunk && line.starts_with('\\')) continue;
      std::optional<HunkHeader> h = ParseHeader(line);
      if (!h) return Fail(Errorf("patch line %d: expected a hunk header, found %q", number, line));
      if (h->newCount > 0) lines.AddHunk(h->newStart, h->newStart + h->newCount - 1);
      oldLeft = h->oldCount;
      newLeft = h->newCount;
      inHunk = true;
      continue;
    }

    // Some tools strip the blank that starts an empty context line.
    const char kind = line.empty() ? ' ' : line.front();
    switch (kind) {
      case '+':
        if (newLeft == 0) return Fail(Errorf("patch line %d: more added lines than the hunk header says", number));
        --newLeft;
        break;
      case '-':
        if (oldLeft == 0) return Fail(Errorf("patch line %d: more deleted lines than the hunk header says", number));
        --oldLeft;
        break;
      case ' ':
        if (oldLeft == 0 || newLeft == 0) {
          return Fail(Errorf("patch line %d: more context lines than the hunk header says", number));
        }
        --oldLeft;
        --newLeft;
        break;
      case '\\': break;
      default: return Fail(Errorf("patch line %d: unexpected line %q inside a hunk", number, line));
    }
  }
  if (oldLeft != 0 || newLeft != 0) return Fail(Errorf("patch ends inside a hunk"));
  return lines;
}

}  // namespace nw::notewright
