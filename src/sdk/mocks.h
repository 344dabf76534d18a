#pragma once
// The test double of the adapter runtime: runs a workflow on a state record
// held in memory, with no command line, no state file, no logger set-up and
// no process exit, and keeps what the workflow returned and queued.
//
//   auto mock = std::make_shared<MockAdapterSDK<State>>(State{...}, log::NewMockLogger());
//   RegisterMockAdapter(mock);      // New<State>(...) now returns `mock`
//   ... run the entry or mock->Run(workflow) ...
//   mock->GetExitCode(); mock->GetStages(); mock->GetLogger()->GetLogs();
//   ClearMockAdapter<State>();

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"
#include "log/logger.h"
#include "log/mock_logger.h"
#include "sdk/adapter.h"
#include "sdk/config.h"
#include "sdk/model_generator.h"
#include "sdk/sdk.h"

namespace nw::sdk {

template <class T>
class MockAdapterSDK final : public AdapterSDK<T>, public SDKState {
 public:
  // Takes the state record under test and the logger that captures the
  // workflow's log lines (must not be null). `programPath` stands in for the
  // process's program path in the model's command.
  MockAdapterSDK(T data, std::shared_ptr<log::MockLogger> logger, std::string programPath = "")
      : programPath_(std::move(programPath)),
        data_(std::make_unique<T>(std::move(data))),
        state(std::make_shared<stateFile<T>>()),
        mockLogger(std::move(logger)) {
    state->Data = data_.get();
  }

  // Calls the workflow with this double as the handle and stores its code.
  // While the workflow runs, the mock logger is the default logger, so its
  // lines land in GetLogger(); the previous default is restored afterwards.
  // Nothing is saved; returns the code.
  int64_t Run(const WorkflowFunc<T>& workflow) override {
    auto previous = log::ReplaceDefaultLogger(mockLogger);
    exitCode = workflow(*this, *state->Data);
    log::ReplaceDefaultLogger(std::move(previous));
    return exitCode;
  }

  void QueueUpAdapters(std::vector<RawJSON> values) override {
    for (auto& v : values) adapters.push_back(std::move(v));
  }
  void QueueUpStages(std::vector<std::string> names) override {
    for (auto& s : names) stages.push_back(std::move(s));
  }

  bool DryRun() const override { return dryRun; }
  bool Switch(std::string_view name) const override {
    auto it = switchValues.find(name);
    return it != switchValues.end() && it->second;
  }
  std::string Text(std::string_view name) const override {
    auto it = switchTexts.find(name);
    return it != switchTexts.end() ? it->second : std::string();
  }

  [[nodiscard]] const std::vector<RawJSON>& GetAdapters() const { return adapters; }
  [[nodiscard]] const std::vector<std::string>& GetStages() const { return stages; }
  // The code of the latest Run; 0 before the first.
  [[nodiscard]] int64_t GetExitCode() const { return exitCode; }
  [[nodiscard]] const std::shared_ptr<log::MockLogger>& GetLogger() const { return mockLogger; }
  // The state record as the workflow left it.
  [[nodiscard]] T& GetSavedData() const { return *state->Data; }

  // A new model filled from the state record's shape, with the generator's
  // error. Name and type stay empty; warnings go to the current default logger.
  [[nodiscard]] std::pair<std::shared_ptr<AdapterModel>, Status> GetModel() const {
    auto model = std::make_shared<AdapterModel>(NewAdapterModel(programPath_));
    Status st = parseStructTagsFromState(*model, *state->Data);
    return {std::move(model), std::move(st)};
  }

 private:
  std::string programPath_;
  std::unique_ptr<T> data_;  // the record state->Data refers to

 public:
  std::shared_ptr<stateFile<T>> state;
  std::shared_ptr<log::MockLogger> mockLogger;
  std::vector<std::string> stages;
  std::vector<RawJSON> adapters;
  int64_t exitCode = 0;
  // What the workflow learns of the command line; set by the test.
  bool dryRun = false;
  std::map<std::string, bool, std::less<>> switchValues;
  std::map<std::string, std::string, std::less<>> switchTexts;
};

// Makes New<T> return `mock` (replacing any earlier registration).
template <class T>
void RegisterMockAdapter(std::shared_ptr<MockAdapterSDK<T>> mock) {
  defaultMockAdapter<T> = std::move(mock);
}

// Empties the slot again, so New<T> builds the real runtime.
template <class T>
void ClearMockAdapter() {
  defaultMockAdapter<T>.reset();
}

}  // namespace nw::sdk
