/*
 * Pins down how the state record looks from outside: its JSON form, the input model derived from
 * it and the check for required inputs. The JSON tests decode a text into a state, or build one in
 * code, then encode it and compare the whole string, so key order and omitted members count as
 * much as values. The model test compares with a fixture on disk, and log output is compared line
 * by line. Each test makes its own state, so they can run in any order.
 */
#include "notewright/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/platform.h"
#include "sdk/config.h"
#include "sdk/model_generator.h"
#include "sdk/test_support.h"

namespace nw::notewright {
namespace {

using sdk::testing::LogCapture;

// The input puts file after commentType and the expected text puts it right after uid, which shows
// that output follows the descriptor and not the input. The second issue gives file, lineNumber
// and description as empty values, and all three disappear.
TEST(StateTest, StateFileDataReadsAndWritesBackWithItsKeys) {
  // Unknown keys (orvane) are dropped, "resolved" is neither read nor written,
  // empty optional members are left out.
  const char* input = R"({"github":{"repository":{"name":"r","pull":{"number":7},"owner":{"name":"o"},
    "branch":{"name":"b"}},"user":{"token":"t"},"api":{"url":""}},
    "notewright":{"issues":[{"uid":"u1","from":"s","commentType":"string","file":"a.cc",
      "lineNumber":3,"comment":"c"},
      {"uid":"u2","from":"s","commentType":"table","file":"","lineNumber":0,
       "commentTable":{"description":"","heads":["A"],"records":[{"columns":["x"],"resolved":true}]}}]},
    "environment":{"scan":{"pull":true}},"network":{"airGap":false},"orvane":{"log":{"debug":true}}})";
  State s;
  ASSERT_TRUE(DecodeJSON(input, s).has_value());
  // Must stop the test on failure, because the next check indexes the second issue.
  ASSERT_EQ(s.Notewright.Issues.size(), 2u);
  // The input says true under the member's own name, so this shows that a "-" key also rules out
  // matching by that name.
  EXPECT_FALSE(s.Notewright.Issues[1].CommentTable->Records[0].resolved);

  auto out = EncodeJSON(s, JsonStyle::kIndented);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, R"({
  "github": {
    "repository": {
      "name": "r",
      "pull": {
        "number": 7
      },
      "owner": {
        "name": "o"
      },
      "branch": {
        "name": "b"
      }
    },
    "user": {
      "token": "t"
    },
    "api": {
      "url": ""
    }
  },
  "notewright": {
    "issues": [
      {
        "uid": "u1",
        "file": "a.cc",
        "lineNumber": 3,
        "from": "s",
        "commentType": "string",
        "comment": "c"
      },
      {
        "uid": "u2",
        "from": "s",
        "commentType": "table",
        "commentTable": {
          "heads": [
            "A"
          ],
          "records": [
            {
              "columns": [
                "x"
              ]
            }
          ]
        }
      }
    ]
  },
  "environment": {
    "scan": {
      "pull": true
    }
  },
  "network": {
    "airGap": false
  }
})");
}

// None of the members reached here has omitempty, so a fresh state shows its full shape. The
// issues list starts as null, not [].
TEST(StateTest, EmptyStateWritesEveryFieldAtItsZeroValue) {
  auto out = EncodeJSON(State{}, JsonStyle::kCompact);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, R"({"github":{"repository":{"name":"","pull":{"number":0},"owner":{"name":""},)"
                  R"("branch":{"name":""}},"user":{"token":""},"api":{"url":""}},"notewright":{"issues":null},)"
                  R"("environment":{"scan":{"pull":false}},"network":{"airGap":false}})");
}

// Null elements inside a list are kept as zero values rather than dropped: in the columns case a
// null record becomes {"columns":null}, and a null column becomes "".
TEST(StateTest, ListsGivenEmptyStayEmptyAndAbsentOrNullOnesStayNull) {
  // Consumers iterate `issues` and `columns`; an empty list must not come back
  // as null, and a null one must not turn into [] either.
  const struct {
    const char* name;
    const char* issues;  // the value of data.notewright.issues; nullptr: absent
    const char* want;    // data.notewright as written back
  } kCases[] = {
      {"issues given empty", "[]", R"({"issues":[]})"},
      {"issues null", "null", R"({"issues":null})"},
      {"issues absent", nullptr, R"({"issues":null})"},
      {"issues emptied by a later key", R"([{"uid":"u"}],"issues":[])", R"({"issues":[]})"},
      {"issues nulled by a later key", R"([{"uid":"u"}],"issues":null)", R"({"issues":null})"},
      {"columns given empty, null and absent",
       R"([{"commentTable":{"records":[{"columns":[]},{"columns":null},{},null,{"columns":["",null]}]}}])",
       R"({"issues":[{"uid":"","from":"","commentType":"","commentTable":{"records":[{"columns":[]},)"
       R"({"columns":null},{"columns":null},{"columns":null},{"columns":["",""]}]}}]})"},
      {"heads and records left out whether empty or null",
       R"([{"commentTable":{"heads":[],"records":null}},{"commentTable":{"heads":null,"records":[]}}])",
       R"({"issues":[{"uid":"","from":"","commentType":"","commentTable":{}},)"
       R"({"uid":"","from":"","commentType":"","commentTable":{}}]})"},
  };
  for (const auto& c : kCases) {
    // The issues text is pasted in unparsed, which lets a case add a second key. With
    // [{"uid":"u"}],"issues":[] the input becomes
    // {"notewright":{"issues":[{"uid":"u"}],"issues":[]}}, and the later value must replace the
    // list, not add to it.
    std::string input =
        c.issues == nullptr ? R"({"notewright":{}})" : std::string(R"({"notewright":{"issues":)") + c.issues + "}}";
    State s;
    ASSERT_TRUE(DecodeJSON(input, s).has_value()) << c.name;
    auto out = EncodeJSON(s.Notewright, JsonStyle::kCompact);
    ASSERT_TRUE(out.has_value()) << c.name;
    EXPECT_EQ(*out, c.want) << c.name;
  }

  // Records built in code: empty lists are null until given.
  notewright n;
  EXPECT_EQ(EncodeJSON(n, JsonStyle::kCompact).value_or(""), R"({"issues":null})");
  // Turns the null list into an empty one without adding an element.
  n.Issues.SetNull(false);
  EXPECT_EQ(EncodeJSON(n, JsonStyle::kCompact).value_or(""), R"({"issues":[]})");
  NotewrightIssue table;
  table.UID = "u";
  table.CommentType = "table";
  // The table has to be created before its records can be reached. Adding a record is enough to
  // get records written, while the new record's own columns remain null.
  table.CommentTable.emplace().Records.push_back(Record{});
  n.Issues.push_back(table);
  EXPECT_EQ(
      EncodeJSON(n, JsonStyle::kCompact).value_or(""),
      R"({"issues":[{"uid":"u","from":"","commentType":"table","commentTable":{"records":[{"columns":null}]}}]})");
  // Setting a filled list to null also discards its elements, here the one issue added above.
  n.Issues.SetNull(true);
  EXPECT_TRUE(n.Issues.empty());
  EXPECT_EQ(EncodeJSON(n, JsonStyle::kCompact).value_or(""), R"({"issues":null})");
}

TEST(StateTest, InputModelDescribesEveryInputAndIssueRecordType) {
  // Has to exist before the tags are parsed, or the warning checked at the end would not be
  // captured.
  LogCapture logs;
  sdk::AdapterModel model = sdk::NewAdapterModel("notewright");
  model.Name = "GitHub Notewright";
  model.Type = "ConfigureExecutable";
  ASSERT_TRUE(sdk::parseStructTagsFromState(model, State{}).has_value());
  auto out = EncodeJSON(model, JsonStyle::kIndented);
  ASSERT_TRUE(out.has_value());
  // The same bytes the program prints under -model, but for the final line feed.
  const char* src = std::getenv("NW_SOURCE_DIR");
  // Without NW_SOURCE_DIR the path is relative to the working directory, so the test must then run
  // from the source root. A change to a description or annotation that alters the model needs the
  // fixture updated too.
  auto expected = platform::ReadFile(std::string(src ? src : ".") + "/tests/fixtures/model.json");
  ASSERT_TRUE(expected.has_value()) << expected.error().Text();
  EXPECT_EQ(*out + "\n", *expected);
  // Matches the complete log, so any further input that triggers this warning fails the test.
  EXPECT_THAT(logs.Lines(), ::testing::ElementsAre("WARNING: cant find description method for AirGap, please define a "
                                                   "method 'AirGapDesc() string' in network"));
}

// The messages come in the order token, repository name, branch, owner, number, which differs from
// the order of the repository's fields in JSON.
TEST(StateTest, RequiredInputsAreReportedInOrderAndOnlyWhenEmpty) {
  // Fills just the five required inputs. The API URL and the issues stay empty, which is what the
  // case for optional inputs relies on.
  auto complete = [] {
    State s;
    s.Github.User.Token = "t";
    s.Github.Repository.Name = "r";
    s.Github.Repository.Branch.Name = "b";
    s.Github.Repository.Owner.Name = "o";
    s.Github.Repository.Pull.Number = 7;
    return s;
  };
  struct Case {
    const char* name;
    State state;
    // The result is a flag and not a count: five missing inputs give 1, just as one does.
    int64_t want;
    std::vector<std::string> logs;
  };
  State blankToken = complete();
  // Text is not trimmed before the check, so blanks count as a value.
  blankToken.Github.User.Token = "   ";
  State negative = complete();
  // Only 0 counts as empty for a number; -1 passes.
  negative.Github.Repository.Pull.Number = -1;
  State zero = complete();
  zero.Github.Repository.Pull.Number = 0;
  State noBranch = complete();
  noBranch.Github.Repository.Branch.Name.clear();
  const Case cases[] = {
      {"all missing",
       State{},
       1,
       {"ERROR: required resource 'github.user.token' is empty",
        "ERROR: required resource 'github.repository.name' is empty",
        "ERROR: required resource 'github.repository.branch.name' is empty",
        "ERROR: required resource 'github.repository.owner.name' is empty",
        "ERROR: required resource 'github.repository.pull.number' is empty"}},
      {"optional inputs empty", complete(), 0, {}},
      {"token of blanks", blankToken, 0, {}},
      {"negative number", negative, 0, {}},
      {"number 0", zero, 1, {"ERROR: required resource 'github.repository.pull.number' is empty"}},
      {"branch although unused", noBranch, 1, {"ERROR: required resource 'github.repository.branch.name' is empty"}},
  };
  for (const Case& c : cases) {
    // A new capture for each case keeps messages of earlier cases out of the comparison.
    LogCapture logs;
    EXPECT_EQ(verifyRequiredResources(c.state), c.want) << c.name;
    EXPECT_EQ(logs.Lines(), c.logs) << c.name;
  }
}

}  // namespace
}  // namespace nw::notewright
