#include "importer/state_writer.h"

#include "base/platform.h"
#include "sdk/sdk.h"

namespace nw::importer {

notewright::State BuildState(const PullRequestContext& ctx, std::vector<notewright::NotewrightIssue> findings) {
  notewright::State s;
  s.Github.Repository.Owner.Name = ctx.owner;
  s.Github.Repository.Name = ctx.name;
  s.Github.Repository.Branch.Name = ctx.branch;
  s.Github.Repository.Pull.Number = ctx.number;
  s.Github.User.Token = ctx.token;
  s.Github.API.URL = ctx.apiUrl;
  s.Environment.Scan.Pull = ctx.number > 0;
  s.Notewright.Issues = std::move(findings);
  return s;
}

Status WriteStateFile(const std::string& path, const notewright::State& state) {
  sdk::stateFile<notewright::State> file;
  file.Data = const_cast<notewright::State*>(&state);
  // The token is written only into a file no one else may read, and never
  // through a link into a file the path does not name.
  return platform::WritePrivateFile(path,
                                    [&](const platform::ContentWriter& write) { return sdk::Encode(file, write); });
}

}  // namespace nw::importer
