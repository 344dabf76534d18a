#pragma once
// Percent-escapes of URIs: "%2F" stands for the byte 0x2F.

#include <string>
#include <string_view>

namespace nw {

// The value of one hexadecimal digit, or -1 when `c` is none.
int HexDigitValue(char c);

// `s` with every byte but the unreserved ones (ASCII letters and digits,
// '-', '.', '_', '~') written as %XX, upper-case hex digits. With
// `space_is_plus` a blank becomes '+' (the form of query strings).
std::string PercentEncode(std::string_view s, bool space_is_plus = false);

// `s` with every valid %XX escape replaced by its byte; a '%' that does not
// start one stays as it is. With `plus_is_space` a '+' becomes a blank (the
// form of HTML form fields and query strings).
std::string PercentDecode(std::string_view s, bool plus_is_space = false);

}  // namespace nw
