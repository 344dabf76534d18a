// notewright-import: SARIF files in, review comments on a pull request out.

#include <string>
#include <vector>

#include "base/platform.h"
#include "importer/importer.h"

int main(int argc, char** argv) {
  // SIGINT and SIGTERM (a cancelled job) end the run at once, except while
  // --out's state file is written: it is left complete or not there.
  nw::platform::HandleStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return nw::importer::Run(args, nw::importer::ProcessEnvironment());
}
