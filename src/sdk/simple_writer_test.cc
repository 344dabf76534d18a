/*
 * Checks simpleWriter::Fire through two sinks: CaptureSink shows how a message is split into
 * writes, and FailNth refuses one chosen write to show whose result is returned.
 */
#include "sdk/simple_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "log/exported.h"
#include "sdk/test_support.h"

namespace nw::sdk {
namespace {

using testing::CaptureSink;

// The field, time and level are there only to build an entry; none of them may show up in the
// writes.
log::LogEntry Entry(std::string message) {
  return log::LogEntry(log::BaseLogger::New(), {{"logger", "x"}}, std::chrono::system_clock::now(), log::InfoLevel,
                       std::move(message));
}

TEST(SimpleWriterTest, WritesTheBareMessageAndOneLineFeed) {
  const struct {
    std::string message;
    std::vector<std::string> writes;
  } kCases[] = {
      {"hello", {"hello", "\n"}},
      {"two\nlines", {"two\nlines", "\n"}},
      {"ends with a line feed\n", {"ends with a line feed\n"}},
      {"", {"", "\n"}},
  };
  for (const auto& c : kCases) {
    auto sink = std::make_shared<CaptureSink>();
    simpleWriter w(sink);
    EXPECT_TRUE(w.Fire(Entry(c.message)));
    // Compares the separate writes, not the joined text, so a line feed merged into the message's
    // write would fail.
    EXPECT_EQ(sink->writes, c.writes) << c.message;
  }
}

// Fails only the n-th write (1-based).
class FailNth final : public log::Sink {
 public:
  explicit FailNth(int n) : n_(n) {}
  Status Write(std::string_view) override {
    // The count goes up before the comparison: with n = 2 the text passes and the line feed is
    // refused.
    if (++count_ == n_) return Fail("refused");
    return {};
  }

 private:
  int n_;
  int count_ = 0;
};

TEST(SimpleWriterTest, ReportsTheErrorOfTheLastWrite) {
  const struct {
    std::string message;
    int failing;
    bool ok;
  } kCases[] = {
      {"msg", 1, true},  // the line feed, written last, went through
      {"msg", 2, false},
      {"msg\n", 1, false},  // the only write
  };
  for (const auto& c : kCases) {
    simpleWriter w(std::make_shared<FailNth>(c.failing));
    EXPECT_EQ(w.Fire(Entry(c.message)).has_value(), c.ok) << c.message << " " << c.failing;
  }
}

}  // namespace
}  // namespace nw::sdk
