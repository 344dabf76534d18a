// The program's entry: hands off to the adapter runtime with the workflow.

#include "notewright/run_options.h"
#include "notewright/state.h"
#include "notewright/workflow.h"
#include "sdk/adapter.h"

int main(int argc, char** argv) {
  auto adapter = nw::sdk::New<nw::notewright::State>("GitHub Notewright", "ConfigureExecutable", argc, argv,
                                                     nw::notewright::notewrightSwitches());
  // Returned, not exited with, so the process ends like any program: output
  // flushed, the runtime's objects destroyed, the code as the exit status.
  return static_cast<int>(adapter->Run(nw::notewright::notewrightWorkflow));
}
