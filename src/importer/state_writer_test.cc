#include "importer/state_writer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/platform.h"
#include "sdk/sdk.h"
#include "sdk/test_support.h"

namespace nw::importer {
namespace {

int Mode(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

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
  EXPECT_EQ(Mode(path), 0600);
  auto text = platform::ReadFile(path);
  ASSERT_TRUE(text);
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
  file.Data = &back;
  ASSERT_TRUE(sdk::Load(path, file));
  EXPECT_EQ(back.Notewright.Issues.size(), 2u);
  EXPECT_EQ(back.Github.User.Token, "ghp_secret");
  EXPECT_EQ(back.Notewright.Issues[0].Comment, "**Warning**: <m>");
}

TEST(StateWriterTest, AnExistingFileBecomesPrivate) {
  sdk::testing::TempDir dir;
  const std::string path = dir.Write("state.json", "old");
  ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
  ASSERT_TRUE(WriteStateFile(path, Sample()));
  EXPECT_EQ(Mode(path), 0600);

  // No pull request number: notewright will say so and do nothing.
  notewright::State none = BuildState(PullRequestContext{}, {});
  EXPECT_FALSE(none.Environment.Scan.Pull);

  EXPECT_FALSE(WriteStateFile(dir.Path("no/such/dir/state.json"), Sample()));
}

// The state file holds the token, so only a regular file (or none) is
// written: a link would hand it to the file it names, and a device node or a
// FIFO is refused before anything about it changes, its mode included.
TEST(StateWriterTest, OnlyARegularFileTakesTheState) {
  sdk::testing::TempDir dir;
  const std::string target = dir.Write("elsewhere.json", "theirs");
  ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  const std::string link = dir.Path("link.json");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  const std::string dangling = dir.Path("dangling.json");
  ASSERT_EQ(::symlink(dir.Path("nowhere.json").c_str(), dangling.c_str()), 0);
  const std::string fifo = dir.Path("fifo.json");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  struct Case {
    std::string path;
    std::string want;
  };
  const Case cases[] = {
      {link, "open " + link + ": a symbolic link"},
      {dangling, "open " + dangling + ": a symbolic link"},
      {fifo, "open " + fifo + ": not a regular file"},
      {"/dev/null", "open /dev/null: not a regular file"},
      {dir.Path(""), "open " + dir.Path("") + ": not a regular file"},
  };
  for (const Case& c : cases) {
    struct stat before, after;
    ASSERT_EQ(::lstat(c.path.c_str(), &before), 0) << c.path;
    Status st = WriteStateFile(c.path, Sample());
    ASSERT_FALSE(st) << c.path;
    EXPECT_EQ(st.error().Text(), c.want);
    ASSERT_EQ(::lstat(c.path.c_str(), &after), 0);
    EXPECT_EQ(after.st_mode, before.st_mode) << c.path;
    EXPECT_EQ(after.st_rdev, before.st_rdev) << c.path;
  }
  EXPECT_EQ(Mode(target), 0644);
  EXPECT_EQ(platform::ReadFile(target).value_or(""), "theirs");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("nowhere.json")));
}

}  // namespace
}  // namespace nw::importer
