#pragma once
// GitHub applies a suggestion block to exactly the lines its comment covers.
// A comment placed on fewer lines than its finding spans must not offer one:
// applying it would replace the wrong lines.

#include <string>
#include <string_view>

namespace nw::notewright {

// `body` with every suggestion block turned into a plain code block (the
// opening fence loses its "suggestion" info string), so that it still shows
// the proposed lines but offers nothing to apply. Other text, fenced code
// included, is kept byte for byte.
[[nodiscard]] std::string WithoutSuggestions(std::string_view body);

}  // namespace nw::notewright
