/*
 * Checks the commands made from findings in three ways: exact text for chosen cases, a round trip
 * of random text through a small parser, and the choice made when findings exceed the limits.
 * Parse and Unescape act as the runner's side, so the round trip tests the escaping against a
 * separate reading of it. The limit test uses a mixed list and checks counts, order and which
 * findings are kept.
 */
#include "importer/annotations.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "importer/test_records.h"

namespace nw::importer {
namespace {

using ::testing::ElementsAre;

// The tool and rule come from the shared test helper; they are the "ESLint no-undef" in the
// expected titles.
FindingRecord At(Level level, std::string file, int64_t line, std::string message) {
  return testing::Finding(level, std::move(file), line, std::move(message));
}

TEST(AnnotationsTest, Commands) {
  struct Case {
    std::string name;
    FindingRecord finding;
    std::string want;
  };
  FindingRecord range = At(Level::kWarning, "src/a.js", 3, "spans lines");
  range.endLine = 7;
  FindingRecord bare = At(Level::kNote, "", 0, "no tool, no rule");
  bare.tool = "";
  bare.ruleId = "";
  FindingRecord toolOnly = At(Level::kError, "", 0, "m");
  toolOnly.ruleId = "";
  FindingRecord titled = At(Level::kWarning, "a.js", 2, "m");
  // The comma in this title would end the property early if it were not escaped, and the colon put
  // between rule and title needs escaping as well.
  titled.ruleTitle = "Disallow undeclared variables, unless in /*global */";
  const Case cases[] = {
      {"an error on one line", At(Level::kError, "src/app.js", 19, "'formatTotal' is not defined."),
       "::error file=src/app.js,line=19,endLine=19,title=ESLint no-undef::'formatTotal' is not defined."},
      {"a range", range, "::warning file=src/a.js,line=3,endLine=7,title=ESLint no-undef::spans lines"},
      {"a note is a notice; a file without a line", At(Level::kNote, "package.json", 0, "m"),
       "::notice file=package.json,title=ESLint no-undef::m"},
      {"no file: a file-less annotation", At(Level::kWarning, "", 0, "`https://x.test/a`: wide"),
       "::warning title=ESLint no-undef::`https://x.test/a`: wide"},
      {"the title is the tool alone without a rule", toolOnly, "::error title=ESLint::m"},
      {"the rule's title", titled,
       "::warning file=a.js,line=2,endLine=2,title=ESLint no-undef%3A Disallow undeclared variables%2C unless in "
       "/*global */::m"},
      {"no title at all", bare, "::notice::no tool, no rule"},
      {"the message keeps : and , but escapes %, CR and LF",
       At(Level::kError, "a,b:c%.js", 1, "100% sure:\r\nline two, and ::more"),
       "::error file=a%2Cb%3Ac%25.js,line=1,endLine=1,title=ESLint no-undef::"
       "100%25 sure:%0D%0Aline two, and ::more"},
  };
  for (const Case& c : cases) EXPECT_EQ(AnnotationCommand(c.finding), c.want) << c.name;
}

// The runner's reading of a workflow command: the name up to a blank, the
// properties up to "::", each split at its first "=", then the escapes
// undone with "%25" last, as the runner does it.
struct Command {
  std::string name;
  std::map<std::string, std::string> props;
  std::string message;
};

// The search resumes after the inserted text, so a replacement is never itself replaced. `from`
// must not be empty: an empty string matches everywhere and the loop would not end.
std::string ReplaceAll(std::string s, std::string_view from, std::string_view to) {
  for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size())) {
    s.replace(at, from.size(), to);
  }
  return s;
}

std::string Unescape(std::string s, bool property) {
  // The order matters for text that looks like an escape. A literal "%0A" travels as "%250A";
  // these steps find nothing in it, and the final one restores "%0A". Undoing "%25" first would
  // turn it into a line feed.
  s = ReplaceAll(ReplaceAll(s, "%0D", "\r"), "%0A", "\n");
  if (property) s = ReplaceAll(ReplaceAll(s, "%3A", ":"), "%2C", ",");
  return ReplaceAll(s, "%25", "%");
}

Command Parse(const std::string& line) {
  Command c;
  EXPECT_TRUE(line.starts_with("::")) << line;
  // Starting at 2 skips the opening "::". The next "::" ends the head because colons inside
  // property values are escaped, while a later one in the message, which keeps its colons, stays
  // part of the message.
  const size_t end = line.find("::", 2);
  EXPECT_NE(end, std::string::npos) << line;
  const std::string head = line.substr(2, end - 2);
  c.message = Unescape(line.substr(end + 2), false);
  // Only the first blank separates the name from the properties; values such as "title=ESLint
  // no-undef" hold blanks of their own.
  const size_t blank = head.find(' ');
  c.name = head.substr(0, blank);
  // A command without properties, such as "::notice::text", has no blank, and the whole head is
  // its name.
  if (blank == std::string::npos) return c;
  std::string_view props = std::string_view(head).substr(blank + 1);
  while (!props.empty()) {
    const size_t comma = props.find(',');
    std::string_view p = props.substr(0, comma);
    // "=" is not escaped, so a value may contain it; only the first one separates name and value.
    const size_t eq = p.find('=');
    c.props[std::string(p.substr(0, eq))] = Unescape(std::string(p.substr(eq + 1)), true);
    props.remove_prefix(comma == std::string_view::npos ? props.size() : comma + 1);
  }
  return c;
}

// Whatever the texts hold, the runner reads back the file, lines, title and
// message as they were, and the command is one line.
TEST(AnnotationsTest, PropertyTheRunnerReadsBackEveryText) {
  // A fixed seed and plain remainders, rather than a library distribution, give the same texts on
  // each run, so a failure can be repeated.
  std::mt19937 rng(20270102);
  // Besides the special characters this holds the digits and letters of the escapes, so that
  // random texts can spell things like "%0A" or "%25". The last two bytes form one UTF-8 character
  // but are drawn singly, so broken sequences occur too.
  const std::string alphabet = "ab:,%=\r\n 0A2D5C::\xc3\xa9";
  // Gives 0 to most - 1 bytes, so empty texts are among those tried.
  auto text = [&](size_t most) {
    std::string s;
    for (size_t n = rng() % most; n > 0; --n) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int round = 0; round < 3000; ++round) {
    // The leading "f" keeps the file non-empty, as without a file the command would have no file
    // or line properties to compare. endLine is drawn from 0 to 59 and so is often smaller than
    // line.
    FindingRecord f{.uid = "",
                    .tool = text(6),
                    .ruleId = text(6),
                    .ruleTitle = text(6),
                    .level = static_cast<Level>(1 + rng() % 3),
                    .file = "f" + text(8),
                    .line = static_cast<int64_t>(1 + rng() % 50),
                    .endLine = static_cast<int64_t>(rng() % 60),
                    .message = text(20)};
    const std::string line = AnnotationCommand(f);
    ASSERT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
    Command c = Parse(line);
    EXPECT_EQ(c.name, f.level == Level::kError ? "error" : f.level == Level::kWarning ? "warning" : "notice");
    // A missing property reads as an empty string here, so losing one shows up as a mismatch.
    EXPECT_EQ(c.props["file"], f.file) << line;
    EXPECT_EQ(c.props["line"], std::to_string(f.line)) << line;
    EXPECT_EQ(c.props["endLine"], std::to_string(std::max(f.line, f.endLine))) << line;
    const std::string title = FindingTitle(f);
    if (!title.empty()) {
      EXPECT_EQ(c.props["title"], title) << line;
    }
    EXPECT_EQ(c.message, f.message) << line;
  }
}

TEST(AnnotationsTest, TheMostSevereWithinTheRunnersLimits) {
  // Makes 40 findings: 14 notes, 14 warnings and 12 errors, each kind above its step limit of 10.
  std::vector<FindingRecord> findings;
  // Interleaved, so that the order within a level is seen to hold.
  for (int i = 1; i <= 14; ++i) {
    findings.push_back(At(Level::kNote, "n.js", i, "n"));
    findings.push_back(At(Level::kWarning, "w.js", i, "w"));
    if (i <= 12) findings.push_back(At(Level::kError, "e.js", i, "e"));
  }
  struct Case {
    std::string name;
    AnnotationCounts used;
    int errors, warnings, notices, notShown;
  };
  // With nothing used, 30 of 40 are shown and 10 are not. With 1 error and 3 warnings used, 9 + 7
  // + 10 = 26 are shown and 14 are not. In the last case 12 used warnings exceed the limit, which
  // must give 0 warnings and not disturb the notices.
  const Case cases[] = {
      {"nothing written before", {}, 10, 10, 10, 10},
      {"notewright's own error and warnings count", {.errors = 1, .warnings = 3, .notices = 0}, 9, 7, 10, 14},
      {"an allowance used up", {.errors = 10, .warnings = 12, .notices = 0}, 0, 0, 10, 30},
  };
  for (const Case& c : cases) {
    Annotations a = AnnotateFindings(findings, c.used);
    std::map<std::string, int> seen;
    std::string order;
    for (const std::string& cmd : a.commands) {
      // The name lies between the opening "::" and the first blank, which is there because each
      // finding in this list has a file.
      std::string name = cmd.substr(2, cmd.find(' ') - 2);
      ++seen[name];
      // Adds a letter only when the kind changes, so properly grouped commands give "ewn", and a
      // warning after a notice would give "ewnw" and fail.
      if (order.empty() || order.back() != name[0]) order += name[0];
    }
    EXPECT_EQ(seen["error"], c.errors) << c.name;
    EXPECT_EQ(seen["warning"], c.warnings) << c.name;
    EXPECT_EQ(seen["notice"], c.notices) << c.name;
    EXPECT_EQ(a.notShown, c.notShown) << c.name;
    EXPECT_EQ(static_cast<int>(a.commands.size()) + a.notShown, static_cast<int>(findings.size())) << c.name;
    EXPECT_THAT(order, ::testing::AnyOf("ewn", "wn", "n")) << c.name << ": most severe first";
  }
  Annotations first = AnnotateFindings(findings, {});
  EXPECT_EQ(first.commands[0], "::error file=e.js,line=1,endLine=1,title=ESLint no-undef::e");
  EXPECT_EQ(first.commands[9], "::error file=e.js,line=10,endLine=10,title=ESLint no-undef::e");
  EXPECT_EQ(first.commands[10], "::warning file=w.js,line=1,endLine=1,title=ESLint no-undef::w");

  EXPECT_THAT(AnnotateFindings({At(Level::kError, "a", 1, "x")}, {}).commands,
              ElementsAre("::error file=a,line=1,endLine=1,title=ESLint no-undef::x"));
  EXPECT_EQ(NotShownLine(10),
            "10 findings are not shown as annotations: GitHub keeps at most 10 error, 10 warning and 10 notice "
            "annotations per step and 50 per job; the job summary lists every finding.");
}

}  // namespace
}  // namespace nw::importer
