#pragma once
// The client's own plain line logger (standard error by default), apart from
// the process-wide logger: it only ever writes the two retry lines.

#include <chrono>
#include <functional>
#include <string_view>

namespace nw::apiclient {

// Writes lines of the form "2009/01/23 01:23:23 message\n": local date and
// time, one blank, the message, and a line feed unless the message ends with
// one. Sink and clock are replaceable so tests can read fixed lines.
class LineLogger {
 public:
  using Sink = std::function<void(std::string_view line)>;
  using Clock = std::function<std::chrono::system_clock::time_point()>;

  // Writes to standard error (write failures are ignored) with the system clock.
  LineLogger();

  // Writes one line; a blank line when `message` is empty.
  void Println(std::string_view message) const;

  Sink sink;
  Clock now;
};

}  // namespace nw::apiclient
