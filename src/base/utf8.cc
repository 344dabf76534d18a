/*
 * Decodes UTF-8 strictly and builds the repair on that one judgement. Repair and RepairedSize walk
 * the input alike, passing a valid sequence whole and a bad byte singly. Their loops must change
 * together, or the measured size no longer matches the text built.
 */
#include "base/utf8.h"

namespace nw::utf8 {

std::string Repair(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 16);
  while (!s.empty()) {
    char32_t cp = 0;
    size_t len = 1;
    // ASCII skips Decode and relies on len still being 1.
    if (static_cast<unsigned char>(s[0]) < 0x80 || Decode(s, &cp, &len)) {
      out.append(s.substr(0, len));
    } else {
      out += "\xef\xbf\xbd";
      len = 1;
    }
    s.remove_prefix(len);
  }
  return out;
}

size_t RepairedSize(std::string_view s) {
  // Starts from one output byte per input byte; "a\xffz" then gives 3 + 2 = 5.
  size_t size = s.size();
  for (size_t i = 0; i < s.size();) {
    char32_t cp = 0;
    size_t len = 1;
    if (static_cast<unsigned char>(s[i]) < 0x80 || Decode(s.substr(i), &cp, &len)) {
      i += len;
    } else {
      size += 2;  // U+FFFD takes three bytes where the bad one took one
      ++i;
    }
  }
  return size;
}

bool Decode(std::string_view s, char32_t* cp, size_t* len) {
  auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char c = b(0);
  if (c < 0x80) {
    *cp = c;
    *len = 1;
    return true;
  }
  size_t n;
  char32_t v;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    n = 2, v = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    n = 3, v = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    n = 4, v = c & 0x07, min = 0x10000;
  } else {
    // A continuation byte (0x80 to 0xBF) or 0xF8 and above cannot start a sequence.
    return false;
  }
  // Must come before the loop, since b(i) reads without a bounds check.
  if (s.size() < n) return false;
  for (size_t i = 1; i < n; ++i) {
    if ((b(i) & 0xC0) != 0x80) return false;
    v = (v << 6) | (b(i) & 0x3F);
  }
  // Well-formed bits can still carry a forbidden value: C0 AF gives 0x2F, below the two-byte
  // minimum 0x80, and ED A0 80 gives the surrogate 0xD800.
  if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
  *cp = v;
  *len = n;
  return true;
}

bool IsPrintable(char32_t cp) {
  if (cp < 0x20 || (cp >= 0x7F && cp < 0xA0)) return false;      // controls
  if (cp == 0xAD) return false;                                  // soft hyphen (format)
  if (cp == 0xA0 || cp == 0x1680 || cp == 0x3000) return false;  // spaces other than U+0020
  if (cp >= 0x2000 && cp <= 0x200F) return false;                // spaces, zero-width, direction marks
  if (cp >= 0x2028 && cp <= 0x202F) return false;                // separators and embedding controls
  if (cp >= 0x2060 && cp <= 0x206F) return false;                // invisible operators, format
  if (cp == 0xFEFF) return false;                                // byte-order mark
  if (cp >= 0xFFF9 && cp <= 0xFFFB) return false;                // interlinear annotation
  if (cp >= 0xE000 && cp <= 0xF8FF) return false;                // private use
  if (cp >= 0xF0000) return false;                               // private use planes
  // The mask drops the lowest bit and the plane, so the last two code points of every plane match:
  // 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((cp & 0xFFFE) == 0xFFFE) return false;                     // non-characters
  return true;
}

}  // namespace nw::utf8
