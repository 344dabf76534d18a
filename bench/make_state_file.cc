// Writes a large, realistic state file for the round-trip benchmark:
//   make_state_file OUT MEGABYTES [gate]
// Findings alternate between review comments and tables of a few rows; the
// pipeline keys (schema, types, adapters, stages) are filled too. The file
// comes out within a few kilobytes of MEGABYTES (10^6 bytes). With "gate" the
// run does not belong to a pull request, so the program only loads, stops at
// the gate and saves.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/json_writer.h"
#include "base/platform.h"
#include "notewright/state.h"
#include "sdk/sdk.h"

using nw::notewright::CommentTable;
using nw::notewright::NotewrightIssue;
using nw::notewright::Record;
using nw::notewright::State;

int main(int argc, char** argv) {
  if (argc < 3 || argc > 4 || (argc == 4 && std::string(argv[3]) != "gate")) {
    std::fprintf(stderr, "usage: %s OUT MEGABYTES [gate]\n", argv[0]);
    return 2;
  }
  const size_t target = static_cast<size_t>(std::atof(argv[2]) * 1e6);
  State state;
  state.Environment.Scan.Pull = argc != 4;
  state.Github.Repository.Name = "service";
  state.Github.Repository.Owner.Name = "acme";
  state.Github.Repository.Branch.Name = "feature/bench";
  state.Github.Repository.Pull.Number = 42;
  state.Github.User.Token = "ghp_benchmarktoken";
  nw::sdk::stateFile<State> file;
  file.Data = &state;
  file.Schema["github.user.token"] = nw::sdk::Schema{"Access token", "string", true};
  file.Types["NotewrightIssue"]["uid"] = nw::sdk::Field{"The unique ID", "string", false};
  file.Stages = {"scan", "report"};
  file.Adapters.push_back(nw::RawJSON{R"({"name": "scanner", "version": "1.2.3", "rules": [1, 2, 3]})"});

  // Add findings until their encoded size, at their depth in the document,
  // fills the target.
  size_t approx = 1200;  // everything but the findings
  for (size_t i = 0; approx < target; ++i) {
    NotewrightIssue issue;
    issue.UID = "finding-" + std::to_string(i);
    issue.From = i % 3 == 0 ? "license-check" : "scanner <sast & deps>";
    if (i % 2 == 0) {
      issue.CommentType = "string";
      issue.File = "src/module_" + std::to_string(i % 997) + "/file_" + std::to_string(i) + ".cc";
      issue.LineNumber = static_cast<int64_t>(i % 4000 + 1);
      issue.Comment = "Possible injection: value built from \"user input\" reaches a query.\nSee rule R" +
                      std::to_string(i % 120) + " for details \xe2\x80\x94 fix before merge.";
    } else {
      issue.CommentType = "table";
      CommentTable t;
      t.Description = "Dependencies with known vulnerabilities";
      t.Heads = {"Package", "Version", "Advisory", "Severity"};
      for (int r = 0; r < 6; ++r) {
        t.Records.push_back(
            Record{{"pkg-" + std::to_string(i) + "-" + std::to_string(r), "1." + std::to_string(r) + ".0",
                    "GHSA-" + std::to_string(1000 + r), r % 2 ? "high" : "low"},
                   false});
      }
      issue.CommentTable = std::move(t);
    }
    auto one = nw::EncodeJSON(issue, nw::JsonStyle::kIndented);
    size_t lines = static_cast<size_t>(std::count(one->begin(), one->end(), '\n')) + 1;
    approx += one->size() + lines * 8 + 2;  // each line indented by four more levels
    state.Notewright.Issues.push_back(std::move(issue));
  }
  auto text = nw::EncodeJSON(file, nw::JsonStyle::kIndented);
  if (!text) {
    std::fprintf(stderr, "%s\n", text.error().Text().c_str());
    return 1;
  }
  *text += '\n';
  if (auto st = nw::platform::WriteFileReplacing(argv[1], *text); !st) {
    std::fprintf(stderr, "%s\n", st.error().Text().c_str());
    return 1;
  }
  std::printf("%zu bytes, %zu findings\n", text->size(), state.Notewright.Issues.size());
  return 0;
}
