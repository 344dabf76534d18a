#pragma once
// A reader of a step's output as GitHub's runner reads it, written from the
// runner's documentation of workflow commands, for tests that must show that
// no text the programs pass on becomes a command.

#include <map>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace nw::testing {

struct RunnerCommand {
  std::string name;  // lower case
  std::map<std::string, std::string> properties;
  std::string data;  // unescaped
  std::string line;  // the whole line
};

// The output cut into lines as the runner cuts it: at CR, LF and CRLF.
std::vector<std::string> RunnerLines(std::string_view output);

// The command `line` gives: "::name k=v,k=v::data" at its start after white
// space (the name in any case), else the legacy "##[name k=v]data"
// anywhere in it. Property values and data unescaped (%25, %0D, %0A, and in
// properties %3A, %2C).
std::optional<RunnerCommand> ReadRunnerCommand(std::string_view line);

// Every command of `output`.
std::vector<RunnerCommand> ReadRunnerCommands(std::string_view output);

// A generated text biased to what the runner reads as line ends and
// commands: CR, LF, "%", ":", ",", "::", "##[", "::stop-commands::",
// "::add-mask::", Unicode's line separators and blanks, mixed with letters.
std::string HostileRunnerText(std::mt19937& rng);

}  // namespace nw::testing
