#pragma once
// GitHub's limit on the length of a comment, and the two ways a text is cut
// to stay within it. Sizes are counted in bytes of UTF-8 as the text is sent,
// which is never fewer than GitHub's count of characters.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace nw::notewright {

// GitHub refuses a comment body of more characters than this.
inline constexpr size_t kMaxCommentSize = 65536;

// The ellipsis that ends a cut text.
inline constexpr std::string_view kEllipsis = "\xE2\x80\xA6";  // …

// How many bytes `text` takes once sent: each byte that is not valid UTF-8
// becomes U+FFFD (three bytes) on the way, as the JSON writer encodes it.
[[nodiscard]] size_t sizeOnGitHub(std::string_view text);

// The longest prefix of `text`, cut at a character boundary and followed by
// kEllipsis, whose rendering `render(prefix + "…")` takes at most `limit`
// bytes on GitHub; empty when not even the ellipsis alone fits. `render` must
// grow with its input.
[[nodiscard]] std::string cutToFit(std::string_view text, size_t limit,
                                   const std::function<std::string(std::string_view)>& render);

// The longest prefix of `text` that ends at a character boundary and takes
// at most `limit` bytes.
[[nodiscard]] std::string_view cutToBytes(std::string_view text, size_t limit);

}  // namespace nw::notewright
