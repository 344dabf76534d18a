#include "notewright/state.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/json_reader.h"
#include "base/json_writer.h"
#include "notewright/log_capture.h"
#include "sdk/config.h"
#include "sdk/model_generator.h"

namespace nw::notewright {
namespace {

using testing::LogCapture;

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
  ASSERT_EQ(s.Notewright.Issues.size(), 2u);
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

TEST(StateTest, EmptyStateWritesEveryFieldAtItsZeroValue) {
  auto out = EncodeJSON(State{}, JsonStyle::kCompact);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out,
            R"({"github":{"repository":{"name":"","pull":{"number":0},"owner":{"name":""},)"
            R"("branch":{"name":""}},"user":{"token":""},"api":{"url":""}},"notewright":{"issues":null},)"
            R"("environment":{"scan":{"pull":false}},"network":{"airGap":false}})");
}

TEST(StateTest, InputModelDescribesEveryInputAndIssueRecordType) {
  LogCapture logs;
  sdk::AdapterModel model = sdk::NewAdapterModel("notewright");
  model.Name = "GitHub Notewright";
  model.Type = "ConfigureExecutable";
  ASSERT_TRUE(sdk::parseStructTagsFromState(model, State{}).has_value());
  auto out = EncodeJSON(model, JsonStyle::kIndented);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, R"({
  "name": "GitHub Notewright",
  "type": "ConfigureExecutable",
  "stage": "STAGE_PLACE_HOLDER",
  "config": {
    "command": [
      "notewright"
    ],
    "in": [
      "network.airGap",
      "github.repository.name",
      "github.user.token",
      "github.api.url",
      "notewright.issues",
      "environment.scan.pull",
      "github.repository.pull.number",
      "github.repository.owner.name",
      "github.repository.branch.name"
    ],
    "out": null
  },
  "types": {
    "CommentTable": {
      "description": {
        "description": "The description about the table",
        "type": "string"
      },
      "heads": {
        "description": "The heads of the table",
        "type": "[]string"
      },
      "records": {
        "description": "The records of the table",
        "type": "[]Record"
      }
    },
    "NotewrightIssue": {
      "comment": {
        "description": "The string comment details",
        "type": "string"
      },
      "commentTable": {
        "description": "The table comment details",
        "type": "CommentTable"
      },
      "commentType": {
        "description": "The comment content type, could be string or table",
        "type": "string"
      },
      "file": {
        "description": "The relative path to the file that necessitates a comment",
        "type": "string"
      },
      "from": {
        "description": "The reporter of the issue",
        "type": "string"
      },
      "lineNumber": {
        "description": "The line of the blob in the pull request diff that the comment applies to",
        "type": "int"
      },
      "uid": {
        "description": "The unique ID of the issue ",
        "type": "string"
      }
    },
    "Record": {
      "columns": {
        "description": "The columns of the table",
        "type": "[]string"
      }
    }
  },
  "model": {
    "environment.scan.pull": {
      "description": "A boolean represents if the pipeline is triggered by a MR/PR event",
      "type": "bool"
    },
    "github.api.url": {
      "description": "API URL for Github",
      "type": "string"
    },
    "github.repository.branch.name": {
      "description": "Branch name for the Github repository",
      "type": "string"
    },
    "github.repository.name": {
      "description": "Name of the Github repository",
      "type": "string"
    },
    "github.repository.owner.name": {
      "description": "Owner name for the Github repository",
      "type": "string"
    },
    "github.repository.pull.number": {
      "description": "The GitHub pull request number of the current run",
      "type": "int"
    },
    "github.user.token": {
      "description": "Access token for Github API authentication",
      "type": "string",
      "isSensitive": true
    },
    "network.airGap": {
      "description": "",
      "type": "bool"
    },
    "notewright.issues": {
      "description": "The issues from other adapters that consumed by Git Notewright to create review comments.",
      "type": "[]NotewrightIssue"
    }
  }
})");
  EXPECT_THAT(logs.Lines(),
              ::testing::ElementsAre("WARNING: cant find description method for AirGap, please define a "
                                     "method 'AirGapDesc() string' in network"));
}

TEST(StateTest, RequiredInputsAreReportedInOrderAndOnlyWhenEmpty) {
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
    int64_t want;
    std::vector<std::string> logs;
  };
  State blankToken = complete();
  blankToken.Github.User.Token = "   ";
  State negative = complete();
  negative.Github.Repository.Pull.Number = -1;
  State zero = complete();
  zero.Github.Repository.Pull.Number = 0;
  State noBranch = complete();
  noBranch.Github.Repository.Branch.Name.clear();
  const Case cases[] = {
      {"all missing", State{}, 1,
       {"ERROR: required resource 'github.user.token' is empty",
        "ERROR: required resource 'github.repository.name' is empty",
        "ERROR: required resource 'github.repository.branch.name' is empty",
        "ERROR: required resource 'github.repository.owner.name' is empty",
        "ERROR: required resource 'github.repository.pull.number' is empty"}},
      {"optional inputs empty", complete(), 0, {}},
      {"token of blanks", blankToken, 0, {}},
      {"negative number", negative, 0, {}},
      {"number 0", zero, 1, {"ERROR: required resource 'github.repository.pull.number' is empty"}},
      {"branch although unused", noBranch, 1,
       {"ERROR: required resource 'github.repository.branch.name' is empty"}},
  };
  for (const Case& c : cases) {
    LogCapture logs;
    EXPECT_EQ(verifyRequiredResources(c.state), c.want) << c.name;
    EXPECT_EQ(logs.Lines(), c.logs) << c.name;
  }
}

}  // namespace
}  // namespace nw::notewright
