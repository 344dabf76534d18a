#include "sdk/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sdk/cliopt.h"
#include "sdk/test_support.h"

namespace nw::sdk {
namespace {

using testing::CaptureSink;

struct Values {
  bool on = false;
  std::string text;
  bool operator==(const Values&) const = default;
};

// A parser with one boolean flag "on" and one text flag "text".
struct Parser {
  // Members are initialized in declaration order, so out must come before flags, which receives
  // it. flags keeps pointers into v, so a Parser must stay where it was built: a copy would write
  // into the original's values.
  std::shared_ptr<CaptureSink> out = std::make_shared<CaptureSink>();
  Values v;
  FlagSet flags{"prog", out};
  Parser() {
    flags.Bool(&v.on, "on", false, "Switch.");
    flags.String(&v.text, "text", "", "Text.");
  }
};

// No default appears, since "text" has an empty one and boolean defaults are left out.
const std::string kUsage = "Usage of prog:\n  -on\n    \tSwitch.\n  -text string\n    \tText.\n";

TEST(FlagSetTest, FormsAndWhereParsingStops) {
  // endsOnFlag: the last argument was taken as a flag (so it names no file).
  const struct {
    std::vector<std::string> args;
    Values want;
    std::vector<std::string> rest;
    bool endsOnFlag;
  } kCases[] = {
      {{}, {}, {}, false},
      {{"-on", "file"}, {true, ""}, {"file"}, false},
      {{"--on", "file"}, {true, ""}, {"file"}, false},
      {{"-text", "v", "file"}, {false, "v"}, {"file"}, false},
      {{"--text=a=b"}, {false, "a=b"}, {}, true},
      {{"-text="}, {false, ""}, {}, true},
      {{"-text", "-on"}, {false, "-on"}, {}, false},  // a text flag takes the next argument, whatever it is
      {{"file", "-on"}, {false, ""}, {"file", "-on"}, false},
      {{"-", "-on"}, {false, ""}, {"-", "-on"}, false},
      {{"--", "-on"}, {false, ""}, {"-on"}, false},
      {{"-on", "--"}, {true, ""}, {}, false},
      {{"-on", "false"}, {true, ""}, {"false"}, false},  // a boolean never takes the next argument
      {{"-on", "-on=false"}, {false, ""}, {}, true},
      {{"--on"}, {true, ""}, {}, true},
  };
  for (const auto& c : kCases) {
    Parser p;
    std::string name = ::testing::PrintToString(c.args);
    EXPECT_EQ(p.flags.Parse(c.args), FlagSet::Outcome::kOk) << name;
    EXPECT_EQ(p.v, c.want) << name;
    EXPECT_EQ(p.flags.Args(), c.rest) << name;
    EXPECT_EQ(p.flags.EndedOnFlag(), c.endsOnFlag) << name;
    EXPECT_TRUE(p.out->writes.empty());
  }
  // A second parse does not carry the first one's findings.
  Parser p;
  ASSERT_EQ(p.flags.Parse({"-on"}), FlagSet::Outcome::kOk);
  ASSERT_EQ(p.flags.Parse({"-on", "file"}), FlagSet::Outcome::kOk);
  EXPECT_FALSE(p.flags.EndedOnFlag());
}

TEST(FlagSetTest, BooleanValueForms) {
  const std::pair<std::string, bool> kForms[] = {
      {"1", true},  {"t", true},  {"T", true},  {"true", true},   {"TRUE", true},   {"True", true},
      {"0", false}, {"f", false}, {"F", false}, {"false", false}, {"FALSE", false}, {"False", false},
  };
  for (const auto& [form, want] : kForms) {
    Parser p;
    // Starts from the opposite value, so a form that is accepted but not stored fails the check
    // below.
    p.v.on = !want;
    ASSERT_EQ(p.flags.Parse({"-on=" + form}), FlagSet::Outcome::kOk) << form;
    EXPECT_EQ(p.v.on, want) << form;
  }
}

// An undefined flag is reported with one dash and without its value, so "--nope=1" becomes
// "-nope", while a syntax error repeats the argument as given, dashes included.
TEST(FlagSetTest, ErrorsWriteTheMessageThenTheUsage) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } kCases[] = {
      {{"-nope"}, "flag provided but not defined: -nope\n"},
      {{"--nope=1", "file"}, "flag provided but not defined: -nope\n"},
      {{"-text"}, "flag needs an argument: -text\n"},
      {{"-on=yes"}, "invalid boolean value \"yes\" for -on: parse error\n"},
      {{"-on=tRUE"}, "invalid boolean value \"tRUE\" for -on: parse error\n"},
      {{"---on"}, "bad flag syntax: ---on\n"},
      {{"-=x"}, "bad flag syntax: -=x\n"},
  };
  for (const auto& c : kCases) {
    Parser p;
    EXPECT_EQ(p.flags.Parse(c.args), FlagSet::Outcome::kError) << c.message;
    EXPECT_EQ(p.out->Text(), c.message + kUsage);
  }
}

TEST(FlagSetTest, HelpWritesTheUsage) {
  for (std::string arg : {"-h", "--h", "-help", "--help", "-help=1"}) {
    Parser p;
    // The undefined "-nope" behind the help flag must go unexamined; if parsing went on, the
    // outcome would be kError.
    EXPECT_EQ(p.flags.Parse({arg, "-nope"}), FlagSet::Outcome::kHelp) << arg;
    EXPECT_EQ(p.out->Text(), kUsage) << arg;
  }
}

TEST(FlagSetTest, UsageEntriesAreSortedSingleWritesWithTextDefaults) {
  auto out = std::make_shared<CaptureSink>();
  bool b1 = false, b2 = false;
  std::string s1, s2;
  FlagSet flags("./bin/x", out);
  flags.String(&s1, "zeta", "dflt \"q\"", "Last.");
  flags.Bool(&b1, "alpha", true, "First.");
  flags.String(&s2, "mid", "", "Two\nlines.");
  flags.Bool(&b2, "beta", false, "Second.");
  // Defaults must reach the targets at registration; Parse is not called in this test.
  EXPECT_EQ(s1, "dflt \"q\"");
  EXPECT_TRUE(b1);
  flags.Usage();
  // Comparing the list of writes, not the joined text, also checks where pieces begin.
  // appendDashWriter depends on that, because it looks only at the start of a piece.
  EXPECT_EQ(out->writes, (std::vector<std::string>{
                             "Usage of ./bin/x:\n",
                             "  -alpha\n    \tFirst.\n",
                             "  -beta\n    \tSecond.\n",
                             "  -mid string\n    \tTwo\n    \tlines.\n",
                             "  -zeta string\n    \tLast. (default \"dflt \\\"q\\\"\")\n",
                         }));
}

// A bare "  -" still makes two writes, the second one empty, while " -x" has a single leading
// space and passes unchanged.
TEST(AppendDashWriterTest, DoublesTheDashOfUsageEntriesOnly) {
  const struct {
    std::string piece;
    std::vector<std::string> writes;
  } kCases[] = {
      {"  -name string\n    \thelp\n", {"  --", "name string\n    \thelp\n"}},
      {"  -", {"  --", ""}},
      {"  ", {"  "}},
      {"Usage of prog:\n", {"Usage of prog:\n"}},
      {" -x", {" -x"}},
      {"", {""}},
  };
  for (const auto& c : kCases) {
    auto inner = std::make_shared<CaptureSink>();
    appendDashWriter w(inner);
    EXPECT_TRUE(w.Write(c.piece));
    EXPECT_EQ(inner->writes, c.writes) << c.piece;
  }
}

TEST(AppendDashWriterTest, ReportsSuccessWhenTheStreamFails) {
  auto inner = std::make_shared<CaptureSink>();
  inner->fail = true;
  appendDashWriter w(inner);
  EXPECT_TRUE(w.Write("  -x\n"));
  EXPECT_TRUE(w.Write("plain"));
  // Two writes come from the entry and one from the plain piece: the second half is attempted even
  // though the first failed.
  EXPECT_EQ(inner->writes.size(), 3u);
}

}  // namespace
}  // namespace nw::sdk
