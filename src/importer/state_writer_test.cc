/*
 * Checks that a state record becomes a file that loads back unchanged, and which paths such a file
 * may be written to. Sample() builds one state through BuildState; the tests hand it to
 * WriteStateFile and then look at the bytes, the permissions or the error text. Each test works in
 * a TempDir of its own. Two things depend on the system: permission checks give way where
 * PrivacyUnseen() returns a reason, and the link cases run only where MakeSymlink succeeds.
 */
#include "importer/state_writer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "base/platform.h"
#include "base/test_files.h"
#include "sdk/sdk.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

using platform::testing::OwnerOnly;

// The two issues differ on purpose: the first is a "string" comment on a line, the second a
// "table" with no file, line or comment text, whose keys must then be missing from the JSON. Pull
// number 42 is above zero, so BuildState sets Scan.Pull to true.
notewright::State Sample() {
  PullRequestContext ctx{"acme", "service", 42, "feature/login", "", "ghp_secret", std::nullopt, "", ""};
  notewright::NotewrightIssue s;
  s.UID = "R:src/a.js:0123456789abcdef";
  s.From = "ESLint";
  s.CommentType = "string";
  s.File = "src/a.js";
  s.LineNumber = 3;
  s.Comment = "**Warning**: <m>";
  notewright::NotewrightIssue t;
  t.UID = "ESLint:results-without-a-line";
  t.From = "ESLint";
  t.CommentType = "table";
  t.CommentTable =
      notewright::CommentTable{"d", {"Rule", "Level", "Message"}, {notewright::Record{{"a", "b", "c"}, false}}};
  return BuildState(ctx, {s, t});
}

TEST(StateWriterTest, WritesTheFileNotewrightReads) {
  sdk::testing::TempDir dir;
  const std::string path = dir.Path("state.json");
  ASSERT_TRUE(WriteStateFile(path, Sample()));
  // Where the system cannot show who may read a file, PrivacyUnseen() is not empty and this line
  // passes without judging the mode.
  EXPECT_TRUE(OwnerOnly(path) || !platform::testing::PrivacyUnseen().empty());
  auto text = platform::ReadFile(path);
  ASSERT_TRUE(text);
  // The whole text is compared, so key order, indentation and the final newline count too. An
  // empty API url is still written, unlike the unset fields of an issue.
  EXPECT_EQ(*text, R"({
  "data": {
    "github": {
      "repository": {
        "name": "service",
        "pull": {
          "number": 42
        },
        "owner": {
          "name": "acme"
        },
        "branch": {
          "name": "feature/login"
        }
      },
      "user": {
        "token": "ghp_secret"
      },
      "api": {
        "url": ""
      }
    },
    "notewright": {
      "issues": [
        {
          "uid": "R:src/a.js:0123456789abcdef",
          "file": "src/a.js",
          "lineNumber": 3,
          "from": "ESLint",
          "commentType": "string",
          "comment": "**Warning**: \u003cm\u003e"
        },
        {
          "uid": "ESLint:results-without-a-line",
          "from": "ESLint",
          "commentType": "table",
          "commentTable": {
            "description": "d",
            "heads": [
              "Rule",
              "Level",
              "Message"
            ],
            "records": [
              {
                "columns": [
                  "a",
                  "b",
                  "c"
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
  }
}
)");
  // notewright's own loader reads it back into the same record.
  notewright::State back;
  sdk::stateFile<notewright::State> file;
  // Data points at the local record, so Load fills `back` itself.
  file.Data = &back;
  ASSERT_TRUE(sdk::Load(path, file));
  EXPECT_EQ(back.Notewright.Issues.size(), 2u);
  EXPECT_EQ(back.Github.User.Token, "ghp_secret");
  EXPECT_EQ(back.Notewright.Issues[0].Comment, "**Warning**: <m>");
}

TEST(StateWriterTest, AnExistingFileBecomesPrivate) {
  sdk::testing::TempDir dir;
  const std::string path = dir.Write("state.json", "old");
  if (auto why = platform::testing::PrivacyUnseen(); !why.empty()) GTEST_SKIP() << why;
  // The file is first opened to others, and the next line proves it, so that being private
  // afterwards can only come from the write.
  ASSERT_TRUE(platform::testing::MakeShared(path));
  ASSERT_FALSE(OwnerOnly(path));
  ASSERT_TRUE(WriteStateFile(path, Sample()));
  EXPECT_TRUE(OwnerOnly(path));

  // No pull request number: notewright will say so and do nothing.
  notewright::State none = BuildState(PullRequestContext{}, {});
  EXPECT_FALSE(none.Environment.Scan.Pull);

  // Missing parent folders are not created; the write fails instead.
  EXPECT_FALSE(WriteStateFile(dir.Path("no/such/dir/state.json"), Sample()));
}

// The state file holds the token, so only a regular file (or none) is
// written: a link would hand it to the file it names, and a device node or a
// FIFO is refused before anything about it changes, its mode included.
TEST(StateWriterTest, OnlyARegularFileTakesTheState) {
  sdk::testing::TempDir dir;
  const std::string target = dir.Write("elsewhere.json", "theirs");
  // A shared target makes a write through the link visible: the checks after the loop would find
  // its mode or its text changed.
  ASSERT_TRUE(platform::testing::MakeShared(target));
  const std::string link = dir.Path("link.json");
  const std::string dangling = dir.Path("dangling.json");
  const bool links = platform::testing::MakeSymlink(target, link);
  if (links) {
    // This link names a file that does not exist; following it would create nowhere.json, which is
    // checked at the end.
    ASSERT_TRUE(platform::testing::MakeSymlink(dir.Path("nowhere.json"), dangling));
  }
  // The helper returns the path to use, and an empty string when it could make none.
  const std::string fifo = platform::testing::MakeNonRegular(dir.Path("fifo.json"));
  ASSERT_FALSE(fifo.empty());
  struct Case {
    std::string path;
    std::string want;
  };
  std::vector<Case> cases = {
      {fifo, "open " + fifo + ": not a regular file"},
#if defined(_WIN32)
      {"NUL", "open NUL: not a regular file"},
#else
      {"/dev/null", "open /dev/null: not a regular file"},
#endif
      {dir.Path(""), "open " + dir.Path("") + ": not a regular file"},
  };
  if (links) {
    cases.push_back({link, "open " + link + ": a symbolic link"});
    cases.push_back({dangling, "open " + dangling + ": a symbolic link"});
  }
  for (const Case& c : cases) {
    // symlink_status looks at the link itself, so a link replaced by a regular file would show up
    // as a changed type.
    const auto before = std::filesystem::symlink_status(c.path).type();
    Status st = WriteStateFile(c.path, Sample());
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(st.error().Text(), c.want);
    EXPECT_EQ(std::filesystem::symlink_status(c.path).type(), before) << c.path;
    EXPECT_FALSE(OwnerOnly(c.path)) << c.path;
  }
  EXPECT_FALSE(OwnerOnly(target));
  EXPECT_EQ(platform::ReadFile(target).value_or(""), "theirs");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("nowhere.json")));
  // The skip comes last so that the cases without links have already been checked.
  if (!links) GTEST_SKIP() << "this system makes no symbolic links: the cases of links were left out";
}

}  // namespace
}  // namespace nw::importer
