// The program's entry: hands off to the adapter runtime with the workflow.

#include "notewright/run_options.h"
#include "notewright/state.h"
#include "notewright/workflow.h"
#include "sdk/adapter.h"

int main(int argc, char** argv) {
  auto adapter = nw::sdk::New<nw::notewright::State>("GitHub Notewright", "ConfigureExecutable", argc, argv,
                                                     nw::notewright::notewrightSwitches());
  adapter->Run(nw::notewright::notewrightWorkflow);
  return 0;
}
