/*
 * Pins the exact text of both formatters through tables of entries and expected lines. Entries are
 * built directly by MakeEntry with a fixed time, so no logging call, hook or output is involved.
 * The expected time text comes from the same platform function the formatters use, which keeps the
 * tests independent of the machine's time zone. Helper functions for labels and field look-up are
 * also tested alone, and the last test covers values that JSON cannot hold.
 */
#include "log/formatter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

#include "base/platform.h"

namespace nw::log {
namespace {

using std::chrono::system_clock;

const system_clock::time_point kTime = system_clock::time_point(std::chrono::milliseconds(1705311005042));

// Uses the constructor that takes time, level and message, which otherwise are set when a message
// is logged. The base logger only fills the entry's first argument; the formatters do not read it.
LogEntry MakeEntry(LogFields fields, LogLevel level, std::string message) {
  return LogEntry(BaseLogger::New(), std::move(fields), kTime, level, std::move(message));
}

const std::string kExampleMessage = "The pipeline is not triggerd by MR/PR, skipping provide review comments";

// Each row changes one thing about the line: a message with or without its own line feed, a
// missing or non-text logger name, extras, colour. The rows with extras expect two spaces before
// the level, one from the extras text and one from the formatter.
TEST(ConsoleFormatterTest, Lines) {
  const std::string red = "\x1b[31m";
  const std::string yellow = "\x1b[33m";
  const std::string reset = "\x1b[0m";
  struct Case {
    const char* name;
    LogFields fields;
    LogLevel level;
    std::string message;
    bool color;
    // Without the time, since it depends on the local zone; the loop puts it in front.
    std::string want;  // the line after the time text
  };
  const Case cases[] = {
      {"example",
       {{"logger", "GitHub Notewright"}},
       InfoLevel,
       kExampleMessage,
       false,
       " [GitHub Notewright] INFO: " + kExampleMessage + "\n"},
      {"warn label", {{"logger", "n"}}, WarnLevel, "m", false, " [n] WARNING: m\n"},
      {"empty message", {{"logger", "n"}}, InfoLevel, "", false, " [n] INFO: \n"},
      {"trailing line feed kept single", {{"logger", "n"}}, InfoLevel, "m\n", false, " [n] INFO: m\n"},
      {"several lines, prefix once", {{"logger", "n"}}, ErrorLevel, "a\nb", false, " [n] ERROR: a\nb\n"},
      {"no logger field", {}, InfoLevel, "m", false, " [unknown] INFO: m\n"},
      {"non-text logger shown naturally", {{"logger", int64_t{7}}}, InfoLevel, "m", false, " [7] INFO: m\n"},
      {"extras", {{"logger", "n"}, {"extras", "a,b"}}, InfoLevel, "m", false, " [n] [a] [b]  INFO: m\n"},
      {"empty extras", {{"logger", "n"}, {"extras", ""}}, InfoLevel, "m", false, " [n] []  INFO: m\n"},
      {"extras with empty parts",
       {{"logger", "n"}, {"extras", ",x,"}},
       InfoLevel,
       "m",
       false,
       " [n] [] [x] []  INFO: m\n"},
      {"other fields hidden",
       {{"logger", "n"}, {"uid", "42"}, {"error", nw::Error("e")}},
       InfoLevel,
       "m",
       false,
       " [n] INFO: m\n"},
      {"level above trace", {{"logger", "n"}}, static_cast<LogLevel>(9), "m", false, " [n] UNKNOWN: m\n"},
      {"colour warn", {{"logger", "n"}}, WarnLevel, "m", true, " [n] " + yellow + "WARNING" + reset + ": m\n"},
      {"colour error", {{"logger", "n"}}, ErrorLevel, "m", true, " [n] " + red + "ERROR" + reset + ": m\n"},
      {"colour info plain", {{"logger", "n"}}, InfoLevel, "m", true, " [n] INFO: m\n"},
  };
  for (const Case& c : cases) {
    ConsoleFormatter f(c.color);
    Result<std::string> got = f.Format(MakeEntry(c.fields, c.level, c.message));
    ASSERT_TRUE(got.has_value()) << c.name;
    EXPECT_EQ(*got, platform::LocalTimeText(kTime) + c.want) << c.name;
  }
}

// Tests the label alone, each level with and without colour. Info and below stay plain even with
// colour on, and so does a number above trace, which must also read "UNKNOWN" rather than fail.
TEST(ConsoleFormatterTest, ColorfulLevel) {
  const std::string red = "\x1b[31m", yellow = "\x1b[33m", reset = "\x1b[0m";
  struct Case {
    LogLevel level;
    std::string plain;
    std::string colored;
  };
  const Case cases[] = {
      {PanicLevel, "PANIC", red + "PANIC" + reset},
      {FatalLevel, "FATAL", red + "FATAL" + reset},
      {ErrorLevel, "ERROR", red + "ERROR" + reset},
      {WarnLevel, "WARNING", yellow + "WARNING" + reset},
      {InfoLevel, "INFO", "INFO"},
      {DebugLevel, "DEBUG", "DEBUG"},
      {TraceLevel, "TRACE", "TRACE"},
      {static_cast<LogLevel>(7), "UNKNOWN", "UNKNOWN"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(colorfulLevel(false, c.level), c.plain) << c.plain;
    EXPECT_EQ(colorfulLevel(true, c.level), c.colored) << c.plain;
  }
}

// The default stands in only for an absent key: an empty string and a false value are both
// present, so they are returned as they are.
TEST(ConsoleFormatterTest, FieldWithDefaultTakesAnyPresentValue) {
  const LogFields fields = {{"logger", ""}, {"n", false}};
  EXPECT_EQ(getFieldWithDefault(fields, "logger", "unknown").Natural(), "");
  EXPECT_EQ(getFieldWithDefault(fields, "n", "dflt").Natural(), "false");
  EXPECT_EQ(getFieldWithDefault(fields, "absent", "dflt").Natural(), "dflt");
  // Without an "extras" field nothing is added, not even empty brackets.
  EXPECT_EQ(getExtraLoggerNameInfo(fields), "");
}

// The whole line is compared, so the order of keys matters as well as their values: "time" sorts
// after "msg" and "small" but before "u" and "whole", which is why the expected text is split
// around it.
TEST(JSONLogFormatterTest, Lines) {
  // The time member as it appears in each line, built at run time for the local zone.
  const std::string t = "\"time\":\"" + platform::LocalTimeText(kTime) + "\"";
  struct Case {
    const char* name;
    LogFields fields;
    LogLevel level;
    std::string message;
    std::string want;
  };
  // The value row covers the edges of each kind. The lowest int64_t is written as a subtraction
  // because its digits alone do not fit the signed type. 1e21 and 1e-7 lie just outside the plain
  // range and need an exponent, while 100.0 loses its fraction. In the escaping row the single
  // byte 0xff is not valid UTF-8 and becomes the replacement character.
  const Case cases[] = {
      {"example",
       {{"logger", "GitHub Notewright"}},
       InfoLevel,
       kExampleMessage,
       R"({"level":"info","logger":"GitHub Notewright","msg":")" + kExampleMessage + "\"," + t + "}\n"},
      {"warn is warning", {}, WarnLevel, "w", R"({"level":"warning","msg":"w",)" + t + "}\n"},
      {"level above trace", {}, static_cast<LogLevel>(8), "w", R"({"level":"unknown","msg":"w",)" + t + "}\n"},
      {"clashing keys moved under fields.",
       {{"msg", "field msg"}, {"time", int64_t{1}}, {"level", true}},
       DebugLevel,
       "real",
       R"({"fields.level":true,"fields.msg":"field msg","fields.time":1,"level":"debug","msg":"real",)" + t + "}\n"},
      {"value kinds",
       {{"err", nw::Error::Wrap("context", nw::Error("cause"))},
        {"i", int64_t{-9223372036854775807LL - 1}},
        {"u", uint64_t{18446744073709551615ULL}},
        {"b", false},
        {"f", 1.5},
        {"whole", 100.0},
        {"big", 1e21},
        {"small", 1e-7},
        {"neg", -0.25}},
       ErrorLevel,
       "",
       R"({"b":false,"big":1e+21,"err":"context: cause","f":1.5,"i":-9223372036854775808,"level":"error",)"
       R"("msg":"","neg":-0.25,"small":1e-7,)" +
           t + R"(,"u":18446744073709551615,"whole":100})" + "\n"},
      {"escaping",
       {{"k<&>", "a\"b\\c\x01\x1f\n\r\t"}},
       InfoLevel,
       "<b> & \xe2\x80\xa8\xe2\x80\xa9 \xff",
       R"({"k\u003c\u0026\u003e":"a\"b\\c\u0001\u001f\n\r\t","level":"info",)"
       R"("msg":"\u003cb\u003e \u0026 \u2028\u2029 \ufffd",)" +
           t + "}\n"},
  };
  for (const Case& c : cases) {
    JSONLogFormatter f;
    Result<std::string> got = f.Format(MakeEntry(c.fields, c.level, c.message));
    // Checked before the value is read, and prints the error so a failing row explains itself.
    ASSERT_TRUE(got.has_value()) << c.name << ": " << got.error().Text();
    EXPECT_EQ(*got, c.want) << c.name;
  }
}

// NaN and the two infinities have no JSON number, so Format must return an error instead of a
// line. Each text shows both layers: the formatter's prefix, then the message from the number
// writer.
TEST(JSONLogFormatterTest, ValueWithoutJSONFormFails) {
  struct Case {
    double value;
    const char* want;
  };
  const Case cases[] = {
      {std::nan(""), "failed to marshal fields to JSON, json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "failed to marshal fields to JSON, json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "failed to marshal fields to JSON, json: unsupported value: -Inf"},
  };
  for (const Case& c : cases) {
    JSONLogFormatter f;
    Result<std::string> got = f.Format(MakeEntry({{"x", c.value}}, InfoLevel, "m"));
    ASSERT_FALSE(got.has_value()) << c.want;
    EXPECT_EQ(got.error().Text(), c.want);
    // The text alone would look the same if the inner error had merely been pasted in; the cause
    // shows that it is still reachable.
    ASSERT_NE(got.error().Cause(), nullptr) << "the encoder's error is wrapped";
  }
}

}  // namespace
}  // namespace nw::log
