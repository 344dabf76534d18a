/*
 * Checks that the package-level functions forward to the default logger with the right level and
 * message style, by installing a recording hook through Init and comparing the lines it saw.
 */
#include "log/exported.h"

#include <gtest/gtest.h>

#include <functional>

#include "log/testing_util.h"

namespace nw::log {
namespace {

using testing::DefaultLoggerGuard;
using testing::EveryLevel;
using testing::RecordingHook;

// Each package-level operation reaches the default logger current at the
// moment of the call, at its level, with its message style.
TEST(ExportedTest, OperationsGoToTheCurrentDefaultLogger) {
  const nw::Error err("boom");
  struct Case {
    const char* name;
    // Held as a function so that it runs after Init; a call made while the table is built would
    // reach the earlier default logger.
    std::function<void()> call;
    std::string want;
  };
  const Case cases[] = {
      {"Debugf", [] { Debugf("skip %s at %d", "a.go", 3); }, "debug:skip a.go at 3"},
      {"Info", [] { Info("n=", 2, 3, "!"); }, "info:n=2 3!"},
      {"Infof", [] { Infof("will use %q", "https://api.github.com"); }, "info:will use \"https://api.github.com\""},
      {"Warn", [&] { Warn("failed: ", err); }, "warning:failed: boom"},
      {"Warnf", [&] { Warnf("failed: %v", err); }, "warning:failed: boom"},
      {"Error", [&] { Error(err); }, "error:boom"},
      {"Errorf", [] { Errorf("code %d%%", 1); }, "error:code 1%"},
  };
  for (const Case& c : cases) {
    DefaultLoggerGuard guard;
    // A new hook for each case, so its lines hold that case's message alone.
    auto hook = std::make_shared<RecordingHook>("h", EveryLevel());
    Init("n", {hook});
    c.call();
    EXPECT_EQ(hook->Lines(), std::vector<std::string>{c.want}) << c.name;
  }
}

}  // namespace
}  // namespace nw::log
