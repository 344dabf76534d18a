/*
 * Stamps a message with local time and hands the finished line to a replaceable sink in one call.
 */
#include "apiclient/line_logger.h"

#include <string>

#include "base/output.h"
#include "base/platform.h"

namespace nw::apiclient {

LineLogger::LineLogger()
    : sink([](std::string_view line) { (void)out::Line(out::Stream::kStderr, line); }),
      now([] { return std::chrono::system_clock::now(); }) {}

void LineLogger::Println(std::string_view message) const {
  std::string line = platform::LocalDateTimeText(now());
  line += ' ';
  line += message;
  // The blank is already in line, so back() is valid even for an empty message.
  if (line.back() != '\n') line += '\n';
  sink(line);
}

}  // namespace nw::apiclient
