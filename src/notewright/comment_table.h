#pragma once
// The markdown table of a "table" finding's comment: its canonical form, its
// text, and the parser that reads an earlier comment's table back. (Record::
// ColumnsID and CommentTable::ToMarkdownTable are declared with the records
// in state.h and defined in comment_table.cc.)
//
// A table reads back as exactly its texts in canonical form (see
// canonicalCell), whatever bytes they hold, so an unchanged table is never
// rewritten and no finding's text can shift another row or column. Texts
// that hold nothing special are written byte for byte as earlier versions
// wrote them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "notewright/state.h"

namespace nw::notewright {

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

// The pieces of a table's text, each given canonical texts (see
// canonicalTable). CommentTable::ToMarkdownTable is the description, a line
// feed, the head line, the separator line and one line per row.
//
// The description, its lines that would read as table lines escaped; no
// line feed at its end.
[[nodiscard]] std::string renderTableDescription(std::string_view description);
// The head line with the status column, ended by a line feed.
[[nodiscard]] std::string renderTableHeadLine(const std::vector<std::string>& heads);
// The separator line under the head line, ended by a line feed.
[[nodiscard]] std::string renderTableSeparatorLine(const std::vector<std::string>& heads);
// One row with its status mark, ended by a line feed.
[[nodiscard]] std::string renderTableRow(const Record& row);

// Parses the markdown table of a comment body back into a table: the
// description between the header and the first table line, the heads without
// the status column, and the rows (canonical, all unresolved). A table this
// program rendered parses back as its canonical form. Returns std::nullopt
// when no line begins and ends with "|". Never fails otherwise.
[[nodiscard]] std::optional<CommentTable> parseTableFromComment(std::string_view body);

}  // namespace nw::notewright
