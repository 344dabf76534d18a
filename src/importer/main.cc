// notewright-import: SARIF files in, review comments on a pull request out.

#include <string>
#include <vector>

#include "base/platform.h"
#include "importer/importer.h"

int main(int argc, char** argv) {
  // SIGINT and SIGTERM (a cancelled job) end the run at once until it has
  // something to clean up, then reach notewright and are waited out.
  nw::platform::HandleStopSignals();
  std::vector<std::string> args(argv + 1, argv + argc);
  return nw::importer::Run(args, nw::importer::ProcessEnvironment());
}
