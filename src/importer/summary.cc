/*
 * Turns a run's figures and findings into the Markdown of the job summary. MarkdownSummary has
 * three forms: no pull request, superseded by a newer commit, and the full table of counts; the
 * first two return early. The full form takes its numbers from CountsOf. Free text is escaped
 * before it is joined in, by MarkdownCell inside tables and by EscapeMarkdown with kBlock
 * elsewhere.
 */
#include "importer/summary.h"

#include <algorithm>

#include "base/format.h"
#include "base/utf8.h"
#include "importer/markdown_escape.h"
#include "importer/plural.h"

namespace nw::importer {

// The bar is escaped last, on text that is already repaired and escaped: "a | b" becomes "a \| b".
std::string MarkdownCell(std::string_view text) {
  std::string out;
  // The summary is shown as UTF-8; a scanner's text need not be.
  for (char c : EscapeMarkdown(utf8::Repair(text), MarkdownPlace::kTableCell)) {
    // GitHub splits a table row at every bar that no backslash escapes.
    if (c == '|') out += '\\';
    out += c;
  }
  return out;
}

std::string FindingsTable(const std::vector<FindingRecord>& findings) {
  std::string out = "| level | file | line | rule | message |\n|---|---|---:|---|---|\n";
  for (const FindingRecord& f : findings) {
    std::string line = f.line > 0 ? std::to_string(f.line) : "";
    if (f.line > 0 && f.endLine > f.line) line += Sprintf("–%d", f.endLine);
    out += Sprintf("| %s | %s | %s | %s | %s |\n", LevelName(f.level), MarkdownCell(f.file), line,
                   MarkdownCell(FindingTitle(f)), MarkdownCell(f.message));
  }
  return out;
}

RunCounts CountsOf(const RunSummary& s) {
  const RunTally& t = s.tally;
  RunCounts c{.findings = s.findings,
              .posted = t.posted,
              .alreadyPresent = std::nullopt,
              .resolved = t.resolved,
              .outside = t.outside,
              .failed = t.failed};
  // Left unset rather than 0, so that "not known" is not read as "none".
  if (s.pullRequest && t.known) c.alreadyPresent = t.alreadyPresent;
  return c;
}

std::string MarkdownSummary(const RunSummary& s) {
  std::string out = "### Notewright\n\n";
  if (!s.pullRequest) {
    std::string why = s.noPullReason.empty() ? "this run belongs to no pull request" : s.noPullReason;
    out += Sprintf("%s from %s; %s, so nothing was posted.\n", Counted(s.findings, "finding", "findings"),
                   Counted(s.files, "SARIF file", "SARIF files"), EscapeMarkdown(why, MarkdownPlace::kBlock));
    if (!s.listed.empty()) out += "\n" + FindingsTable(s.listed);
    return out;
  }
  // This form returns before the counts, the gate's line and the listed findings, even when those
  // are set.
  if (!s.tally.supersededBy.empty()) {
    out += Sprintf(
        "%s from %s; the pull request has moved on to commit %s, whose run posts them, so nothing "
        "was posted.\n",
        Counted(s.findings, "finding", "findings"), Counted(s.files, "SARIF file", "SARIF files"),
        EscapeMarkdown(s.tally.supersededBy, MarkdownPlace::kBlock));
    return out;
  }
  out += Sprintf("%s from %s.\n\n", Counted(s.findings, "finding", "findings"),
                 Counted(s.files, "SARIF file", "SARIF files"));
  const RunTally& t = s.tally;
  const RunCounts c = CountsOf(s);
  out += "| findings | count |\n|---|---:|\n";
  out += Sprintf("| posted | %d |\n", c.posted);
  out += Sprintf("| already present | %s |\n", c.alreadyPresent ? std::to_string(*c.alreadyPresent) : "–");
  out += Sprintf("| resolved | %d |\n", c.resolved);
  out += Sprintf("| outside the diff | %d |\n", c.outside);
  out += Sprintf("| failed | %d |\n", c.failed);
  // Each optional part starts with a newline of its own: after the row above, it makes the blank
  // line that ends the table.
  if (t.readOnlyToken) out += "\n> " + ReadOnlyTokenMessage() + "\n";
  if (s.exitCode != 0) out += Sprintf("\nnotewright ended with exit code %d; see the job's log.\n", s.exitCode);
  if (!s.gate.empty()) out += "\n" + EscapeMarkdown(s.gate, MarkdownPlace::kBlock) + "\n";
  if (!s.listed.empty()) out += "\n" + FindingsTable(s.listed);
  return out;
}

}  // namespace nw::importer
