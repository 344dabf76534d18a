/*
 * Folds ASCII letters byte by byte; EqualFold compares lengths first and then folded bytes, so it
 * builds no temporary strings.
 */
#include "base/strings.h"

namespace nw {

std::string ToLowerASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerASCII(c);
  return out;
}

bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (ToLowerASCII(a[i]) != ToLowerASCII(b[i])) return false;
  }
  return true;
}

}  // namespace nw
