/*
 * Builds the three header lines from a reporter and a UID and takes them apart again. Writing
 * escapes both texts before joining them; reading splits off three lines, checks the fixed parts,
 * and then unescapes and repairs what lies between. Both directions rely on one table of
 * references.
 */
#include "notewright/comment_header.h"

#include "base/format.h"
#include "base/utf8.h"
#include "notewright/comment_size.h"

namespace nw::notewright {
namespace {

constexpr std::string_view kFromPrefix = "#### Automated PR Comment From ";
constexpr std::string_view kUIDOpen = "<!-- ";
constexpr std::string_view kUIDClose = " -->";

// The only character references the header escape writes or reads.
struct Reference {
  std::string_view text;
  char ch;
};
constexpr Reference kReferences[] = {
    {"&#10;", '\n'}, {"&#13;", '\r'}, {"&#38;", '&'}, {"&#60;", '<'}, {"&#62;", '>'},
};

const Reference* ReferenceAt(std::string_view s) {
  for (const Reference& r : kReferences) {
    if (s.starts_with(r.text)) return &r;
  }
  return nullptr;
}

}  // namespace

std::string escapeHeaderText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view before = text.substr(0, i);
    switch (c) {
      case '\n': out += "&#10;"; break;
      case '\r': out += "&#13;"; break;
      // Input "&#10;" becomes "&#38;#10;", which unescapes to the same five characters instead of
      // a line feed.
      case '&': out += ReferenceAt(text.substr(i)) ? "&#38;" : "&"; break;
      case '<': out += text.substr(i + 1).starts_with("!--") ? "&#60;" : "<"; break;
      case '>':
        // "-->" ends an HTML comment, and so does "--!>".
        out += before.ends_with("--") || before.ends_with("--!") ? "&#62;" : ">";
        break;
      default: out += c;
    }
  }
  return out;
}

std::string unescapeHeaderText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    if (text[i] == '&') {
      if (const Reference* r = ReferenceAt(text.substr(i))) {
        out += r->ch;
        // Skipping the whole reference means a decoded "&" is never looked at again, so
        // "&#38;#10;" gives "&#10;".
        i += r->text.size();
        continue;
      }
    }
    out += text[i++];
  }
  return out;
}

std::string commentHeader(std::string_view from, std::string_view uid) {
  std::string escapedFrom = escapeHeaderText(from);
  // The limit applies to the escaped size, where one line feed takes five bytes. Cutting the raw
  // text and escaping afterwards keeps a reference from being split.
  if (sizeOnGitHub(escapedFrom) > kMaxHeaderFromSize) {
    escapedFrom = escapeHeaderText(cutToFit(from, kMaxHeaderFromSize, escapeHeaderText));
  }
  return Sprintf("%s%s\n%s%s%s\n%s\n", kFromPrefix, escapedFrom, kUIDOpen, escapeHeaderText(uid), kUIDClose,
                 kManagedMarker);
}

bool headerCarries(std::string_view uid) { return sizeOnGitHub(escapeHeaderText(uid)) <= kMaxHeaderUIDSize; }

std::optional<UIDAndFrom> readCommentHeader(std::string_view body) {
  size_t pos = 0;
  auto next_line = [&](std::string_view* line) {
    // After a last line without a line feed `pos` is one past the size, so the next call fails; a
    // body ending in a line feed still yields one empty line.
    if (pos > body.size()) return false;
    size_t end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    *line = body.substr(pos, end - pos);
    pos = end + 1;
    if (line->ends_with('\r')) line->remove_suffix(1);
    return true;
  };
  std::string_view from_line;
  std::string_view uid_line;
  std::string_view marker_line;
  if (!next_line(&from_line) || !next_line(&uid_line) || !next_line(&marker_line)) return std::nullopt;
  if (!from_line.starts_with(kFromPrefix) || marker_line != kManagedMarker) return std::nullopt;
  // The length test keeps the opening and closing marks from sharing a space: "<!-- -->" has 8
  // bytes, the two marks need 9, and the subtraction below would wrap.
  if (uid_line.size() < kUIDOpen.size() + kUIDClose.size() || !uid_line.starts_with(kUIDOpen) ||
      !uid_line.ends_with(kUIDClose)) {
    return std::nullopt;
  }
  from_line.remove_prefix(kFromPrefix.size());
  uid_line = uid_line.substr(kUIDOpen.size(), uid_line.size() - kUIDOpen.size() - kUIDClose.size());
  return UIDAndFrom{utf8::Repair(unescapeHeaderText(uid_line)), utf8::Repair(unescapeHeaderText(from_line))};
}

UIDAndFrom parseUIDAndFrom(std::string_view body) {
  std::optional<UIDAndFrom> header = readCommentHeader(body);
  return header ? *std::move(header) : UIDAndFrom{};
}

}  // namespace nw::notewright
