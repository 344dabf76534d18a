#include "notewright/comment_size.h"

#include <vector>

#include "base/utf8.h"

namespace nw::notewright {
namespace {

// The byte offsets at which a character starts (a byte that is not valid
// UTF-8 counts as one), and the text's end.
std::vector<size_t> CharBoundaries(std::string_view s) {
  std::vector<size_t> out;
  size_t i = 0;
  while (i < s.size()) {
    out.push_back(i);
    char32_t cp = 0;
    size_t len = 1;
    if (!utf8::Decode(s.substr(i), &cp, &len)) len = 1;
    i += len;
  }
  out.push_back(s.size());
  return out;
}

}  // namespace

size_t sizeOnGitHub(std::string_view text) { return utf8::RepairedSize(text); }

std::string cutToFit(std::string_view text, size_t limit, const std::function<std::string(std::string_view)>& render) {
  const std::vector<size_t> bounds = CharBoundaries(text);
  auto fits = [&](size_t k) {
    std::string cut(text.substr(0, bounds[k]));
    cut += kEllipsis;
    return sizeOnGitHub(render(cut)) <= limit;
  };
  // Rendering grows with the prefix, so a binary search finds the longest.
  size_t lo = 0;
  size_t hi = bounds.size() - 1;
  if (!fits(0)) return std::string();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo + 1) / 2;
    if (fits(mid)) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  std::string cut(text.substr(0, bounds[lo]));
  cut += kEllipsis;
  return cut;
}

std::string_view cutToBytes(std::string_view text, size_t limit) {
  size_t cut = 0;
  for (size_t b : CharBoundaries(text)) {
    if (b > limit) break;
    cut = b;
  }
  return text.substr(0, cut);
}

}  // namespace nw::notewright
