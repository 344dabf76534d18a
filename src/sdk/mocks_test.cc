#include "sdk/mocks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/json_writer.h"
#include "log/exported.h"
#include "sdk/test_support.h"

namespace nw::sdk {
namespace {

using testing::LogCapture;
using testing::tState;

class MockAdapterTest : public ::testing::Test {
 protected:
  void TearDown() override { ClearMockAdapter<tState>(); }

  LogCapture defaultLogger;  // stands for whatever default logger a test runs under
};

TEST_F(MockAdapterTest, NewReturnsTheRegisteredDoubleWithoutStartingUp) {
  tState data;
  data.Repo.Name = "r";
  auto mock = std::make_shared<MockAdapterSDK<tState>>(data, log::NewMockLogger());
  RegisterMockAdapter(mock);
  // Arguments that would end a real start-up with exit code 2.
  auto sdk = New<tState>("Test Adapter", "ConfigureExecutable", {"prog", "-nope", "/no/such/file"});
  EXPECT_EQ(sdk.get(), mock.get());
  // The logger was not set up: messages still reach the test's default logger.
  log::Info("still here");
  EXPECT_EQ(defaultLogger.Lines(), std::vector<std::string>{"INFO: still here"});
}

TEST_F(MockAdapterTest, RunKeepsWhatTheWorkflowReturnedQueuedAndLogged) {
  tState data;
  data.Repo.Number = 9;
  auto mock = std::make_shared<MockAdapterSDK<tState>>(data, log::NewMockLogger());
  EXPECT_EQ(mock->GetExitCode(), 0);

  WorkflowFunc<tState> workflow = [](SDKState& sdk, tState& s) -> int64_t {
    EXPECT_EQ(s.Repo.Number, 9);
    s.Repo.Name = "set by the workflow";
    sdk.QueueUpStages({"a", "b"});
    sdk.QueueUpStages({"c"});
    sdk.QueueUpAdapters({RawJSON{"{\"x\":1}"}});
    log::Info("from the workflow");
    return 1;
  };
  EXPECT_EQ(mock->Run(workflow), 1);

  EXPECT_EQ(mock->GetExitCode(), 1);
  EXPECT_EQ(mock->GetStages(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(mock->GetAdapters(), std::vector<RawJSON>{RawJSON{"{\"x\":1}"}});
  EXPECT_TRUE(mock->state->Stages.empty());
  EXPECT_TRUE(mock->state->Adapters.empty());
  EXPECT_EQ(mock->GetSavedData().Repo.Name, "set by the workflow");
  auto lines = mock->GetLogger()->GetLogs();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(lines[0].ends_with(" INFO: from the workflow\n")) << lines[0];
  // The default logger is back once the workflow has returned.
  log::Info("after");
  EXPECT_EQ(defaultLogger.Lines(), std::vector<std::string>{"INFO: after"});

  // A second run overwrites the code and keeps queueing.
  mock->Run([](SDKState& sdk, tState&) -> int64_t {
    sdk.QueueUpStages({"d"});
    return 0;
  });
  EXPECT_EQ(mock->GetExitCode(), 0);
  EXPECT_EQ(mock->GetStages().size(), 4u);
}

TEST_F(MockAdapterTest, GetModelHasNoNameOrTypeButTheSameContent) {
  auto mock = std::make_shared<MockAdapterSDK<tState>>(tState{}, log::NewMockLogger(), "/bin/prog");
  auto [model, err] = mock->GetModel();
  ASSERT_TRUE(err);
  auto json = EncodeJSON(*model, JsonStyle::kIndented);
  ASSERT_TRUE(json);
  EXPECT_EQ(*json, testing::ExpectedTStateModel("", "", "prog"));
  // Warnings go to the default logger in place, not to the double's logger.
  EXPECT_EQ(defaultLogger.Lines(), std::vector<std::string>{"WARNING: " + std::string(testing::kTStateWarning)});
  EXPECT_TRUE(mock->GetLogger()->GetLogs().empty());
}

struct leafAtRoot {
  std::string Name;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<leafAtRoot>("leafAtRoot").Field("Name", &leafAtRoot::Name, "name", "in").Build();
    return d;
  }
};

TEST_F(MockAdapterTest, GetModelReturnsTheGeneratorsError) {
  MockAdapterSDK<leafAtRoot> mock(leafAtRoot{}, log::NewMockLogger());
  auto [model, err] = mock.GetModel();
  ASSERT_FALSE(err);
  EXPECT_EQ(err.error().Text(), "cannot have first level resources: Name");
  ASSERT_NE(model, nullptr);
}

}  // namespace
}  // namespace nw::sdk
