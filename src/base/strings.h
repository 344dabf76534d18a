#pragma once
// ASCII case folding. Header names, media types, field names and hosts are
// ASCII and compared without regard to case; bytes outside A-Z (UTF-8 among
// them) are compared as they are, whatever the process's locale.

#include <string>
#include <string_view>

namespace nw {

// `c` with A-Z turned into a-z.
constexpr char ToLowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// `c` with a-z turned into A-Z.
constexpr char ToUpperASCII(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// `s` with A-Z turned into a-z.
std::string ToLowerASCII(std::string_view s);

// Whether `a` and `b` are equal once A-Z are folded to a-z.
bool EqualFold(std::string_view a, std::string_view b);

// Whether `text` holds `part` once A-Z are folded to a-z in both.
bool ContainsFold(std::string_view text, std::string_view part);

}  // namespace nw
