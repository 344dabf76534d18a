/*
 * Folds case with the header's one-character helper alone, so all three functions treat the same
 * bytes as letters.
 */
#include "base/strings.h"

#include <algorithm>

namespace nw {

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerASCII(c);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  // Folding never changes a length, so unequal sizes settle it, and the loop can index both views
  // by a's size.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  }
  return true;
}

bool ContainsFold(std::string_view text, std::string_view part) {
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(),
                        [](char a, char b) { return ToLowerASCII(a) == ToLowerASCII(b); });
  return it != text.end();
}

}  // namespace nw
