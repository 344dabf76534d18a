#include "importer/summary.h"

#include <algorithm>
#include <fstream>

#include "base/format.h"
#include "importer/message.h"

namespace nw::importer {

namespace {

// ASCII punctuation, which Markdown lets a backslash escape; by byte, so the
// process's locale plays no part.
bool Punctuation(char c) {
  return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') || (c >= '{' && c <= '~');
}

}  // namespace

std::string MarkdownCell(std::string_view text) {
  std::string out;
  for (char c : SingleLine(text)) {
    if (Punctuation(c)) out += '\\';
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
  if (s.pullRequest && s.exitCode == 0 && !t.readOnlyToken) {
    c.alreadyPresent = std::max(0, s.findings - t.posted - t.outside - t.failed);
  }
  return c;
}

std::string MarkdownSummary(const RunSummary& s) {
  std::string out = "### Notewright\n\n";
  if (!s.pullRequest) {
    std::string why = s.noPullReason.empty() ? "this run belongs to no pull request" : s.noPullReason;
    out += Sprintf("%d findings from %d SARIF files; %s, so nothing was posted.\n", s.findings, s.files,
                   MarkdownCell(why));
    if (!s.listed.empty()) out += "\n" + FindingsTable(s.listed);
    return out;
  }
  out += Sprintf("%d findings from %d SARIF files.\n\n", s.findings, s.files);
  const RunTally& t = s.tally;
  const RunCounts c = CountsOf(s);
  out += "| findings | count |\n|---|---:|\n";
  out += Sprintf("| posted | %d |\n", c.posted);
  out += Sprintf("| already present | %s |\n", c.alreadyPresent ? std::to_string(*c.alreadyPresent) : "–");
  out += Sprintf("| resolved | %d |\n", c.resolved);
  out += Sprintf("| outside the diff | %d |\n", c.outside);
  out += Sprintf("| failed | %d |\n", c.failed);
  if (t.readOnlyToken) out += "\n> " + ReadOnlyTokenMessage() + "\n";
  if (s.exitCode != 0) out += Sprintf("\nnotewright ended with exit code %d; see the job's log.\n", s.exitCode);
  if (!s.gate.empty()) out += "\n" + MarkdownCell(s.gate) + "\n";
  if (!s.listed.empty()) out += "\n" + FindingsTable(s.listed);
  return out;
}

Status AppendToFile(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::app | std::ios::binary);
  if (!f) return Fail(Errorf("open %s for appending", path));
  f << text;
  f.close();
  if (!f) return Fail(Errorf("write %s", path));
  return {};
}

}  // namespace nw::importer
