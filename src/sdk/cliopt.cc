#include "sdk/cliopt.h"

namespace nw::sdk {

Status appendDashWriter::Write(std::string_view piece) {
  // The parser's output is best effort: a failing standard error must not
  // turn into a command-line error.
  if (piece.starts_with("  -")) {
    (void)w_->Write("  --");
    (void)w_->Write(piece.substr(3));
  } else {
    (void)w_->Write(piece);
  }
  return {};
}

}  // namespace nw::sdk
