// The program's entry: hands off to the adapter runtime with the workflow.

#include <cstdlib>
#include <string_view>

#include "base/output.h"
#include "notewright/run_options.h"
#include "notewright/state.h"
#include "notewright/workflow.h"
#include "sdk/adapter.h"

int main(int argc, char** argv) {
  // A workflow step's output is read by GitHub's runner, which takes some
  // lines for commands: there no text the program passes on (a finding's
  // UID, a server's answer) may read as one. The one variable read besides
  // the proxy settings.
  const char* actions = std::getenv("GITHUB_ACTIONS");
  nw::out::SetRunnerSafe(actions != nullptr && std::string_view(actions) == "true");
  auto adapter = nw::sdk::New<nw::notewright::State>("GitHub Notewright", "ConfigureExecutable", argc, argv,
                                                     nw::notewright::notewrightSwitches());
  // Returned, not exited with, so the process ends like any program: output
  // flushed, the runtime's objects destroyed, the code as the exit status.
  return static_cast<int>(adapter->Run(nw::notewright::notewrightWorkflow));
}
