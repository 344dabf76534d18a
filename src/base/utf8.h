#pragma once
// Small UTF-8 helpers shared by the formatter and the JSON writer.

#include <string>
#include <string_view>

namespace nw::utf8 {

// Decodes one UTF-8 sequence at the start of `s` (which must not be empty).
// Returns false for an invalid or truncated sequence, a surrogate, an
// overlong form or a value above U+10FFFF.
bool Decode(std::string_view s, char32_t* cp, size_t* len);

// `s` with every byte that is not part of a valid sequence (as Decode judges
// it) replaced by U+FFFD, one for each such byte.
std::string Repair(std::string_view s);

// The size of Repair(s), counted without building it: each byte that is not
// part of a valid sequence takes the three bytes of U+FFFD.
size_t RepairedSize(std::string_view s);

// Whether a code point is printable (letters, marks, numbers, punctuation,
// symbols and the ASCII space): approximated by excluding control, format,
// unassigned-ish private and separator ranges.
bool IsPrintable(char32_t cp);

}  // namespace nw::utf8
