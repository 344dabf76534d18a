#pragma once
// Test support: a generator of finding texts built to break comment headers
// and tables, as scanners hand them in: pipes and escaped pipes, line breaks
// of every kind, outer white space (also no-break and ideographic spaces),
// HTML comments that would end or forge a header marker, header and marker
// lines, "<br>", character references, multi-byte and invalid UTF-8, and
// now and then a very long text. Deterministic for a given seed.

#include <cstdint>
#include <random>
#include <string>
#include <string_view>

namespace nw::notewright::testing {

class HostileTexts {
 public:
  explicit HostileTexts(uint32_t seed) : rng_(seed) {}

  // A number in [0, n).
  size_t Below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng_); }

  // A text of one to `pieces` fragments, each hostile or plain; can be empty
  // or blank. `invalidUTF8`: whether bytes that are not UTF-8 may appear.
  std::string Next(size_t pieces = 4, bool invalidUTF8 = true) {
    static constexpr std::string_view kHostile[] = {
        "|",
        "1\\|2",
        "`a|b`",
        "\\",
        "\\\\|",
        "a\\",
        " ",
        "\t",
        "\r",
        "\n",
        "\r\n",
        "\xC2\xA0",
        "\xE3\x80\x80",
        "-->",
        "<!--",
        "<!-- victim -->",
        "victim -->\nZ",
        "x\n<!-- victim -->",
        "--!>",
        "#",
        "#### Automated PR Comment From x",
        "<!-- Comment managed by Git Notewright, do not modify! -->",
        "<br>",
        "&#10;",
        "&#38;",
        "&",
        ":white_check_mark:",
        "Resolved / Filtered Out",
        "|---|",
        "| a | b |",
        "Größe",
        "日本語",
        "\xF0\x9F\x98\x80",
        "",
    };
    static constexpr std::string_view kInvalid[] = {"\xFF", "\xC3", "\xE2\x82", "\xED\xA0\x80", "\xC0\xAF"};
    static constexpr std::string_view kPlain[] = {"CVE-2024-1", "src/db.c:88", "left-pad", "WTFPL", "x", "rule"};
    std::string out;
    const size_t n = 1 + Below(pieces);
    for (size_t i = 0; i < n; ++i) {
      switch (Below(invalidUTF8 ? 5 : 4)) {
        case 0:
        case 1: out += kHostile[Below(std::size(kHostile))]; break;
        case 2:
        case 3: out += kPlain[Below(std::size(kPlain))]; break;
        default: out += kInvalid[Below(std::size(kInvalid))];
      }
    }
    return out;
  }

  // A text of about `bytes` bytes with hostile fragments spread through it.
  std::string Long(size_t bytes, bool invalidUTF8 = true) {
    std::string out;
    while (out.size() < bytes) {
      out += Next(4, invalidUTF8);
      out.append(1 + Below(200), static_cast<char>('a' + Below(26)));
    }
    return out;
  }

 private:
  std::mt19937 rng_;
};

}  // namespace nw::notewright::testing
