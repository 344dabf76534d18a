// fake_github: the fake GitHub server as a program. Prints
// "listening on 127.0.0.1:PORT" as its first line and serves until
// POST /_fake/shutdown or until it is killed.

#include <string>
#include <string_view>

#include "base/format.h"
#include "base/output.h"
#include "base/platform.h"
#include "fake_github/server.h"

namespace {

constexpr std::string_view kUsage =
    "usage: fake_github [--seed FILE] [--ghes]\n"
    "  --seed FILE  load the initial state from a JSON file\n"
    "  --ghes       GitHub Enterprise Server layout: REST under /api/v3, GraphQL at /api/graphql\n";

int Fatal(std::string_view message, int code) {
  (void)nw::out::Text(nw::out::Stream::kStderr, nw::Sprint("fake_github: ", message, "\n"));
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  using nw::fake_github::FakeGithub;
  using nw::fake_github::Layout;
  std::string seed_path;
  Layout layout = Layout::kGitHubCom;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if ((arg == "--seed" || arg == "-seed") && i + 1 < argc) {
      seed_path = argv[++i];
    } else if (arg.starts_with("--seed=")) {
      seed_path = arg.substr(7);
    } else if (arg == "--ghes" || arg == "-ghes") {
      layout = Layout::kEnterpriseServer;
    } else if (arg == "--help" || arg == "-h") {
      (void)nw::out::Text(nw::out::Stream::kStdout, kUsage);
      return 0;
    } else {
      (void)nw::out::Text(nw::out::Stream::kStderr, kUsage);
      return Fatal(nw::Sprintf("unknown argument %q", arg), 2);
    }
  }

  auto server = FakeGithub::Start(layout);
  if (!server) return Fatal(server.error().Text(), 1);
  if (!seed_path.empty()) {
    auto seed = nw::platform::ReadFile(seed_path);
    if (!seed) return Fatal(seed.error().Text(), 1);
    if (auto s = (*server)->Seed(*seed); !s) return Fatal(nw::Sprintf("seed %s: %v", seed_path, s.error()), 1);
  }
  // Scripts read the port from this first line; WriteStdout is unbuffered.
  if (!nw::out::Text(nw::out::Stream::kStdout, nw::Sprint("listening on 127.0.0.1:", (*server)->Port(), "\n")))
    return 1;
  (*server)->Wait();
  return 0;
}
