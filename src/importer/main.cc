// notewright-import: SARIF files in, review comments on a pull request out.

#include <string>
#include <vector>

#include "importer/importer.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return nw::importer::Run(args, nw::importer::ProcessEnvironment());
}
