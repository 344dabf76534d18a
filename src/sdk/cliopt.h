#pragma once
// The help writer of the command-line parser: shows every flag entry of the
// usage text with two dashes, since the parser accepts both forms.

#include <memory>
#include <string_view>

#include "log/sink.h"

namespace nw::sdk {

class appendDashWriter final : public log::Sink {
 public:
  explicit appendDashWriter(std::shared_ptr<log::Sink> w) : w_(std::move(w)) {}

  // A piece that begins with "  -" (a usage entry) is written as "  --" and
  // then the rest of the piece, in two writes; anything else passes
  // unchanged. Always succeeds, whatever the wrapped stream did.
  [[nodiscard]] Status Write(std::string_view piece) override;

 private:
  std::shared_ptr<log::Sink> w_;
};

}  // namespace nw::sdk
