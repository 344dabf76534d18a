#pragma once
// The command-line flag parser: boolean and text flags written with one or two
// dashes, alone, joined to a value by "=", or (text flags only) followed by
// the value as the next argument. Parsing stops at the first argument that is
// not a flag, at a lone "-", or after "--".

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "log/sink.h"

namespace nw::sdk {

class FlagSet {
 public:
  // `program` is named in the usage heading; all messages and the usage text
  // go to `output`, one write per usage entry.
  FlagSet(std::string program, std::shared_ptr<log::Sink> output);

  // Registers a flag bound to `*target`, which is set to `def` at once and
  // must outlive Parse. Names must be unique and not "h" or "help".
  void Bool(bool* target, std::string name, bool def, std::string usage);
  void String(std::string* target, std::string name, std::string def, std::string usage);

  enum class Outcome {
    kOk,
    kHelp,   // -h or -help: the usage text was written
    kError,  // the message and the usage text were written
  };

  // Parses `arguments` (without the program path).
  [[nodiscard]] Outcome Parse(const std::vector<std::string>& arguments);

  // The arguments the parser did not examine (valid after Parse).
  [[nodiscard]] const std::vector<std::string>& Args() const { return rest_; }

  // Whether the parser took the last argument as a flag: not as the value of
  // the text flag before it, not as "--", not left unexamined. Valid after
  // Parse; false for no arguments.
  [[nodiscard]] bool EndedOnFlag() const { return endedOnFlag_; }

  // Writes "Usage of <program>:" and one entry per flag in name order.
  void Usage();

 private:
  struct Flag {
    std::string name;
    std::string usage;
    std::string def;  // the default in text form
    bool* boolTarget = nullptr;
    std::string* textTarget = nullptr;
  };
  enum class Step { kParsed, kDone, kHelp, kError };

  Step parseOne();
  Step fail(std::string message);
  const Flag* find(std::string_view name) const;

  std::string program_;
  std::shared_ptr<log::Sink> output_;
  std::vector<Flag> flags_;  // in registration order
  std::vector<std::string> rest_;
  bool endedOnFlag_ = false;
};

}  // namespace nw::sdk
