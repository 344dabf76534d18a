#include "importer/state_writer.h"

#include <filesystem>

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
  // The file is made private before the token is written into it; the
  // replacing writer keeps its permission bits.
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  if (auto st = platform::MakePrivateFile(path); !st) return st;
  sdk::stateFile<notewright::State> file;
  file.Data = const_cast<notewright::State*>(&state);
  Status saved = sdk::Save(path, file);
  // A failed first write leaves no empty file behind.
  if (!saved && !existed) std::filesystem::remove(path, ec);
  return saved;
}

}  // namespace nw::importer
