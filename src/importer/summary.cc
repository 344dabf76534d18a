#include "importer/summary.h"

#include <algorithm>

#include "base/format.h"

namespace nw::importer {

std::string MarkdownSummary(const RunSummary& s) {
  std::string out = "### Notewright\n\n";
  if (!s.pullRequest) {
    return out +
           Sprintf("%d findings from %d SARIF files; this run belongs to no pull request, so nothing was posted.\n",
                   s.findings, s.files);
  }
  out += Sprintf("%d findings from %d SARIF files.\n\n", s.findings, s.files);
  const RunTally& t = s.tally;
  std::string present = "–";
  if (s.exitCode == 0 && !t.readOnlyToken) {
    present = std::to_string(std::max(0, s.findings - t.posted - t.outside - t.failed));
  }
  out += "| findings | count |\n|---|---:|\n";
  out += Sprintf("| posted | %d |\n", t.posted);
  out += Sprintf("| already present | %s |\n", present);
  out += Sprintf("| resolved | %d |\n", t.resolved);
  out += Sprintf("| outside the diff | %d |\n", t.outside);
  out += Sprintf("| failed | %d |\n", t.failed);
  if (t.readOnlyToken) out += "\n> " + ReadOnlyTokenMessage() + "\n";
  if (s.exitCode != 0) out += Sprintf("\nnotewright ended with exit code %d; see the job's log.\n", s.exitCode);
  return out;
}

}  // namespace nw::importer
