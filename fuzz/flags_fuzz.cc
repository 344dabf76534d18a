// The input is a command line: the arguments after the program path,
// separated by NUL bytes. They are parsed with the flags the runtime
// registers, its usage output going through the two-dash help writer into
// memory; the parser reports help and errors as outcomes instead of ending the
// process. Checked beyond not crashing:
//  - a clean parse writes nothing, and leaves a suffix of the arguments;
//  - an argument that looks like a flag is left unexamined only behind "--";
//  - help and errors write the whole usage text, every entry with two dashes;
//    help writes nothing else, an error its message before it.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/property.h"
#include "log/sink.h"
#include "sdk/cliopt.h"
#include "sdk/flags.h"

namespace {

class MemorySink final : public nw::log::Sink {
 public:
  nw::Status Write(std::string_view bytes) override {
    text += bytes;
    return {};
  }
  std::string text;
};

constexpr std::string_view kHeading = "Usage of notewright:\n";
constexpr std::string_view kEntries[] = {"  --debug\n",   "  --json-log\n",     "  --model\n",  "  --name string\n",
                                         "  --new-log\n", "  --stage string\n", "  --version\n"};

std::vector<std::string> SplitAtNul(std::string_view input) {
  std::vector<std::string> args;
  if (input.empty()) return args;
  size_t start = 0;
  for (;;) {
    size_t nul = input.find('\0', start);
    args.emplace_back(input.substr(start, nul - start));
    if (nul == std::string_view::npos) return args;
    start = nul + 1;
  }
}

void CheckUsage(std::string_view out) {
  size_t at = out.find(kHeading);
  if (at == std::string_view::npos) nw::fuzz::Violated("no usage heading", out);
  for (std::string_view entry : kEntries) {
    size_t next = out.find(entry, at);
    if (next == std::string_view::npos) nw::fuzz::Violated("a usage entry is missing or out of order", out, entry);
    at = next;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<std::string> args = SplitAtNul(std::string_view(reinterpret_cast<const char*>(data), size));

  auto memory = std::make_shared<MemorySink>();
  nw::sdk::FlagSet flags("notewright", std::make_shared<nw::sdk::appendDashWriter>(memory));
  bool model = false, debug = false, newLog = false, jsonLog = false, version = false;
  std::string stage, name;
  flags.Bool(&model, "model", false, "Print the schemas and types to stdout.");
  flags.Bool(&debug, "debug", false, "Set the logging level to DEBUG.");
  flags.Bool(&newLog, "new-log", false, "Write structured log lines with time, name and level.");
  flags.Bool(&jsonLog, "json-log", false, "Set the logs to json structure log.");
  flags.String(&stage, "stage", "", "Set the stage of current adapter.");
  flags.String(&name, "name", "GitHub Notewright", "Set adapter name.");
  flags.Bool(&version, "version", false, "Print the version and exit.");

  const std::string& out = memory->text;
  switch (flags.Parse(args)) {
    case nw::sdk::FlagSet::Outcome::kOk: {
      if (!out.empty()) nw::fuzz::Violated("a clean parse wrote output", out);
      const std::vector<std::string>& rest = flags.Args();
      if (rest.size() > args.size() || !std::equal(rest.begin(), rest.end(), args.end() - rest.size())) {
        nw::fuzz::Violated("the unexamined arguments are not a suffix of the command line");
      }
      const size_t first = args.size() - rest.size();
      if (!rest.empty() && rest.front().size() >= 2 && rest.front()[0] == '-' &&
          (first == 0 || args[first - 1] != "--")) {
        nw::fuzz::Violated("a flag was left unexamined", rest.front());
      }
      break;
    }
    case nw::sdk::FlagSet::Outcome::kHelp:
      if (!out.starts_with(kHeading)) nw::fuzz::Violated("help does not start with the usage text", out);
      CheckUsage(out);
      break;
    case nw::sdk::FlagSet::Outcome::kError: {
      const size_t heading = out.find(kHeading);
      if (heading == std::string::npos || heading == 0 || out[heading - 1] != '\n') {
        nw::fuzz::Violated("an error is not a message line before the usage text", out);
      }
      CheckUsage(out);
      break;
    }
  }
  return 0;
}
