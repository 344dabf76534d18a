#pragma once
// The three-line header that starts every comment the program writes: the
// reporter line, the hidden marker with the finding's UID, and the managed
// marker. Later runs recognise their own comments by reading it back, so it
// reads back as exactly the reporter and UID it was written with, whatever
// bytes they hold. Texts that hold nothing special are written byte for byte
// as earlier versions wrote them, so comments already on a pull request are
// still recognised.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace nw::notewright {

// The third header line. Every comment this program writes carries it; a
// comment without it is never treated as the program's own.
inline constexpr std::string_view kManagedMarker = "<!-- Comment managed by Git Notewright, do not modify! -->";

// The longest UID, as written into the header, that a comment may carry; a
// finding with a longer one cannot be posted (the header must stay whole to
// be recognised, and must leave room for the table).
inline constexpr size_t kMaxHeaderUIDSize = 8192;
// A reporter written longer than this is cut, with "…" at the end: it is only
// shown, never compared.
inline constexpr size_t kMaxHeaderFromSize = 1024;

// Header texts (reporter and UID) are written with a few HTML numeric
// character references so that nothing inside them can end or move a header
// line or end the hidden marker: a line feed is "&#10;", a carriage return
// "&#13;", the "<" of "<!--" is "&#60;", the ">" of "-->" or "--!>" is
// "&#62;", and an "&" that would otherwise start one of these five references
// ("&#10;", "&#13;", "&#38;", "&#60;", "&#62;") is "&#38;". Every other byte,
// backslashes included, is written as it is, so a text without these few
// sequences keeps its exact bytes. GitHub shows the references in the
// reporter line as the characters they stand for.
[[nodiscard]] std::string escapeHeaderText(std::string_view text);
// Reverses escapeHeaderText: the five references become their characters,
// everything else is kept.
[[nodiscard]] std::string unescapeHeaderText(std::string_view text);

// The three-line comment header (each line ended by a line feed) naming the
// reporter `from` and carrying `uid` in a hidden marker, both escaped as
// above; a reporter longer than kMaxHeaderFromSize is cut.
[[nodiscard]] std::string commentHeader(std::string_view from, std::string_view uid);

// Whether the header for `uid` fits a comment (see kMaxHeaderUIDSize).
[[nodiscard]] bool headerCarries(std::string_view uid);

struct UIDAndFrom {
  std::string UID;   // empty when the body does not start with a header
  std::string From;  // empty when the body does not start with a header
};

// Reads the header at the very top of a comment body, where the program
// always writes it: the reporter line, the UID marker line and the managed
// marker line, each possibly ended by a carriage return (a comment edited on
// another system). Returns std::nullopt unless all three are there; the
// reporter and UID come back unescaped, with invalid UTF-8 replaced
// (utf8::Repair), which is the form GitHub holds and in which finding UIDs
// are compared.
[[nodiscard]] std::optional<UIDAndFrom> readCommentHeader(std::string_view body);

// readCommentHeader, with empty texts when the body holds no header.
[[nodiscard]] UIDAndFrom parseUIDAndFrom(std::string_view body);

}  // namespace nw::notewright
