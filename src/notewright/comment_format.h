#pragma once
// The texts the program writes on a pull request and reads back on later runs:
// the three-line comment header with its hidden UID marker, and the markdown
// table of "table" findings. (Record::ColumnsID and CommentTable::ToMarkdownTable
// are declared with the records in state.h and defined in comment_format.cc.)
//
// Everything here is built so that what is written reads back as exactly what
// was meant, whatever bytes the findings hold: the reporter and UID come back
// unchanged from the header, and a table comes back as the same texts in their
// canonical form (see canonicalCell). Texts that hold nothing special are
// written byte for byte as earlier versions wrote them, so comments already on
// a pull request are still recognised and left alone.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "notewright/state.h"

namespace nw::notewright {

// The third header line. Every comment this program writes carries it; a
// comment without it is never treated as the program's own.
inline constexpr std::string_view kManagedMarker = "<!-- Comment managed by Git Notewright, do not modify! -->";

// GitHub refuses a comment body of more characters than this. Sizes are
// counted as bytes of UTF-8 (see sizeOnGitHub), never fewer than characters.
inline constexpr size_t kMaxCommentSize = 65536;

// The longest UID, as written into the header, that a comment may carry; a
// finding with a longer one cannot be posted (the header must stay whole to
// be recognised, and must leave room for the table).
inline constexpr size_t kMaxHeaderUIDSize = 8192;
// A reporter written longer than this is cut, with "…" at the end: it is only
// shown, never compared.
inline constexpr size_t kMaxHeaderFromSize = 1024;
// A table's description is cut to this many bytes, with "…" at the end.
inline constexpr size_t kMaxDescriptionSize = 16384;
// A table whose head line is longer than this cannot be posted.
inline constexpr size_t kMaxHeadLineSize = 8192;

// How many bytes `text` takes once sent: each byte that is not valid UTF-8
// becomes U+FFFD (three bytes) on the way, as the JSON writer encodes it.
[[nodiscard]] size_t sizeOnGitHub(std::string_view text);

// `text` with every byte that is not valid UTF-8 replaced by U+FFFD: the text
// GitHub holds after the program sent `text`. Finding UIDs are compared in
// this form.
[[nodiscard]] std::string sanitizeUTF8(std::string_view text);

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
// reporter and UID come back unescaped, with invalid UTF-8 replaced.
[[nodiscard]] std::optional<UIDAndFrom> readCommentHeader(std::string_view body);

// readCommentHeader, with empty texts when the body holds no header.
[[nodiscard]] UIDAndFrom parseUIDAndFrom(std::string_view body);

// The canonical form of a table cell or head, in which rows are compared: the
// text GitHub renders the same way. Invalid UTF-8 is replaced, line breaks
// (CR LF, CR, LF and "<br>") become one line feed, and leading and trailing
// Unicode white space is removed.
[[nodiscard]] std::string canonicalCell(std::string_view text);

// The canonical form of a description: invalid UTF-8 replaced, CR LF and CR
// turned into line feeds. Nothing is trimmed: a description's lines, also
// empty ones, are kept.
[[nodiscard]] std::string canonicalDescription(std::string_view text);

// The table in canonical form, as it is rendered: description, heads and
// cells canonical, and of rows with the same identity only the first kept.
[[nodiscard]] CommentTable canonicalTable(const CommentTable& table);

// Parses the markdown table of a comment body back into a table: the
// description between the header and the first table line, the heads without
// the status column, and the rows (canonical, all unresolved). A table this
// program rendered parses back as its canonical form. Returns std::nullopt
// when no line begins and ends with "|". Never fails otherwise.
[[nodiscard]] std::optional<CommentTable> parseTableFromComment(std::string_view body);

// A table comment body within GitHub's limit.
struct TableComment {
  std::string body;
  size_t hiddenRows = 0;   // open rows left out for want of room
  size_t droppedRows = 0;  // resolved rows left out for want of room
};

// The body of a table comment: `header` followed by the table rendered from
// its canonical form. When that would be longer than kMaxCommentSize, the
// oldest resolved rows (the first ones) are left out until it fits; when the
// open rows alone do not fit, every resolved row is left out, the open rows
// are shown in order as long as each still fits, and a plain line after the
// table says how many are not shown and why. The result depends only on the
// header and the table, so the same table gives the same body on every run.
// Returns std::nullopt when even the table without rows does not fit (heads
// or header too long).
[[nodiscard]] std::optional<TableComment> renderTableComment(std::string_view header, const CommentTable& table);

// The body of a review comment: `header` followed by `comment`, cut with a
// note when it would be longer than kMaxCommentSize.
[[nodiscard]] std::string renderReviewComment(std::string_view header, std::string_view comment);

// Whether the issue's table may be posted: it has heads and records (an
// absent table counts as empty), every record has one column per head, and
// its head line is not longer than kMaxHeadLineSize. Logs the reason at
// warning level when not.
[[nodiscard]] bool isIssueTableValid(const NotewrightIssue& issue);

}  // namespace nw::notewright
