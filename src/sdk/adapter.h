#pragma once
// The adapter runtime: command line, host log options, logger set-up, the
// model step, loading the state file, running the workflow once, saving and
// the exit code. Generic over the state record type T (any described record).
//
// Public API, as the program's entry uses it:
//
//   template <class T>
//   using WorkflowFunc = std::function<int64_t(SDKState& sdk, T& state)>;
//
//   template <class T> class AdapterSDK {
//     virtual int64_t Run(const WorkflowFunc<T>& workflow) = 0;  // the exit code
//   };
//
//   template <class T>
//   std::shared_ptr<AdapterSDK<T>> New(std::string_view displayName,
//                                      std::string_view adapterType,
//                                      int argc, const char* const* argv);
//
//   int main(int argc, char** argv) {
//     auto sdk = nw::sdk::New<nw::notewright::State>(
//         "GitHub Notewright", "ConfigureExecutable", argc, argv);
//     return static_cast<int>(sdk->Run(nw::notewright::notewrightWorkflow));
//   }
//   with  int64_t notewrightWorkflow(nw::sdk::SDKState& sdk, State& state);
//
// SDKState (sdk.h) offers QueueUpAdapters(std::vector<RawJSON>) and
// QueueUpStages(std::vector<std::string>). The test double MockAdapterSDK
// lives in mocks.h.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"
#include "log/sink.h"
#include "sdk/config.h"
#include "sdk/sdk.h"

namespace nw::sdk {

// The adapter's own logic: given the handle for queueing results and the
// loaded state record, returns the process exit code.
template <class T>
using WorkflowFunc = std::function<int64_t(SDKState& sdk, T& state)>;

// What New returns: the real runtime or the test double.
template <class T>
class AdapterSDK {
 public:
  virtual ~AdapterSDK() = default;
  // Runs the workflow once and returns the process's exit code, which the
  // program returns from main. The real runtime saves the state file first,
  // and when start-up already ended the run it returns that code without
  // running the workflow; the test double also records the code.
  virtual int64_t Run(const WorkflowFunc<T>& workflow) = 0;
};

// The process-wide slot for a replacement runtime. Empty in the program; only
// RegisterMockAdapter (mocks.h) fills it, so it never holds anything but the
// test double for the same state record type.
template <class T>
inline std::shared_ptr<AdapterSDK<T>> defaultMockAdapter;

// The part of the runtime that does not depend on the state record type.
class AdapterBase {
 public:
  virtual ~AdapterBase() = default;

  std::shared_ptr<AdapterModel> parsedModel;
  std::string defaultName;
  // Fills the model from the shape of the state record.
  std::function<Status(AdapterModel& model, const Shape& stateShape)> parseFn;
  // Where the model is printed (standard output).
  std::shared_ptr<log::Sink> out;
  // Where the flag parser writes its messages and the usage text (the
  // two-dash help writer over standard error).
  std::shared_ptr<log::Sink> flagOut;
  // Where the log writer chosen by initLogger writes; null means standard
  // output (with colour in console form when it is a console).
  std::shared_ptr<log::Sink> logOut;
  // The process's argument list; element 0 is the program path.
  std::vector<std::string> args;

  // What -version prints, without the line feed.
  std::string version = "notewright " NW_VERSION;

  bool model = false;
  bool printVersion = false;
  bool debug = false;
  bool newLog = false;
  bool jsonLog = false;
  bool dryRun = false;
  std::string stage;
  std::string name;
  OrvaneOption orvane;
  // The adapter's own switches, registered with the runtime's flags, and
  // their parsed values by name.
  std::vector<AdapterSwitch> switches;
  std::map<std::string, bool, std::less<>> switchValues;
  std::map<std::string, std::string, std::less<>> switchTexts;

  // Start-up, in this order. A step that ends the run (help, version, a
  // command-line error, the model, a load failure) returns its exit code;
  // nullopt lets start-up go on.
  [[nodiscard]] std::optional<int64_t> initOptions();
  void loadOrvaneOptions();
  void initLogger();
  [[nodiscard]] std::optional<int64_t> handleModel();
  [[nodiscard]] std::optional<int64_t> load();
  // The five steps above in order, up to the first that ends the run; that
  // step's code, which Run then returns in place of running the workflow.
  std::optional<int64_t> Start();

  // The state file path: the last argument.
  [[nodiscard]] std::string StatePath() const { return StateFilePath(args); }

 protected:
  AdapterBase(std::string_view displayName, std::string_view adapterType, std::vector<std::string> processArgs);

  // After the workflow: save (not in a dry run), log a save failure
  // (turning 0 into 1); the exit code.
  [[nodiscard]] int64_t finish(int64_t code);

  // The code of the start-up step that ended the run, if one did.
  std::optional<int64_t> startUpEnded_;

  // The handle the workflow receives: queues onto `file` and answers the
  // run's flags from this runtime.
  class runHandle final : public SDKState {
   public:
    runHandle(SDKState& file, const AdapterBase& runtime) : file_(file), runtime_(runtime) {}
    void QueueUpAdapters(std::vector<RawJSON> values) override { file_.QueueUpAdapters(std::move(values)); }
    void QueueUpStages(std::vector<std::string> stages) override { file_.QueueUpStages(std::move(stages)); }
    bool DryRun() const override { return runtime_.dryRun; }
    bool Switch(std::string_view name) const override;
    std::string Text(std::string_view name) const override;

   private:
    SDKState& file_;
    const AdapterBase& runtime_;
  };

 private:
  virtual const Shape& stateShape() const = 0;
  // When the state file is read by the default loader: reads it once, fills
  // the state record and `holder`, keeps the state's result for load() and
  // returns true; `options` gets the host options' own result.
  virtual bool preloadState(orvaneHolder& holder, Status& options) = 0;
  virtual Status callLoad() = 0;
  virtual Status callSave() = 0;
};

// The real runtime, one per process.
template <class T>
class Adapter final : public AdapterSDK<T>, public AdapterBase {
 public:
  // Creates the records and the default collaborators; runs no start-up step.
  Adapter(std::string_view displayName, std::string_view adapterType, std::vector<std::string> processArgs)
      : AdapterBase(displayName, adapterType, std::move(processArgs)),
        data_(std::make_unique<T>()),
        state(std::make_shared<stateFile<T>>()) {
    state->Data = data_.get();
    saveFn = [this](stateFile<T>& s) { return Save(StatePath(), s); };
    loadFn = DefaultLoad{this};
  }
  // The default collaborators refer to this object.
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  // Calls the workflow with the state file record as handle, then saves and
  // returns the workflow's code (1 when that was 0 and the save failed).
  int64_t Run(const WorkflowFunc<T>& workflow) override {
    if (startUpEnded_) return *startUpEnded_;
    runHandle handle(*state, *this);
    int64_t code = workflow(handle, *state->Data);
    return finish(code);
  }

 private:
  // The default loadFn. Recognised by its type: while it is in place, the host
  // options and the state come from one read of the file.
  struct DefaultLoad {
    Adapter* self;
    Status operator()(stateFile<T>& s) const { return Load(self->StatePath(), s); }
  };

  std::unique_ptr<T> data_;          // the state record that state->Data refers to
  std::optional<Status> preloaded_;  // the state's result from preloadState

 public:
  // The state file record; its Data is the state record above.
  std::shared_ptr<stateFile<T>> state;
  // Write and read the state file (Save / Load on the last argument).
  std::function<Status(stateFile<T>&)> saveFn;
  std::function<Status(stateFile<T>&)> loadFn;

 private:
  const Shape& stateShape() const override { return *ShapeFor<T>(); }
  bool preloadState(orvaneHolder& holder, Status& options) override {
    if (loadFn.template target<DefaultLoad>() == nullptr) return false;
    preloaded_ = LoadWithOptions(StatePath(), *ShapeFor<stateFile<T>>(), state.get(), holder, options);
    return true;
  }
  Status callLoad() override {
    if (preloaded_ && loadFn.template target<DefaultLoad>() != nullptr) {
      Status st = std::move(*preloaded_);
      preloaded_.reset();
      return st;
    }
    return loadFn(*state);
  }
  Status callSave() override { return saveFn(*state); }
};

// Builds the runtime without running any start-up step, so tests can replace
// collaborators first and then call Start().
template <class T>
[[nodiscard]] std::shared_ptr<Adapter<T>> NewAdapter(std::string_view displayName, std::string_view adapterType,
                                                     std::vector<std::string> args) {
  return std::make_shared<Adapter<T>>(displayName, adapterType, std::move(args));
}

// Creates the runtime and runs start-up: flags, host log options, logger,
// model step, load. Start-up ends the run on -h, -version, a command-line
// error (also no argument at all, and a last argument taken as a flag),
// under -model and when the
// state file cannot be loaded (or is no state file); Run then returns that
// step's exit code and runs no
// workflow. Returns the registered test double instead, at once, when there
// is one.
// `switches` are the adapter's own boolean flags, registered beside the
// runtime's.
template <class T>
[[nodiscard]] std::shared_ptr<AdapterSDK<T>> New(std::string_view displayName, std::string_view adapterType,
                                                 std::vector<std::string> args,
                                                 std::vector<AdapterSwitch> switches = {}) {
  if (defaultMockAdapter<T>) return defaultMockAdapter<T>;
  auto a = NewAdapter<T>(displayName, adapterType, std::move(args));
  a->switches = std::move(switches);
  a->Start();
  return a;
}

template <class T>
[[nodiscard]] std::shared_ptr<AdapterSDK<T>> New(std::string_view displayName, std::string_view adapterType, int argc,
                                                 const char* const* argv, std::vector<AdapterSwitch> switches = {}) {
  return New<T>(displayName, adapterType, std::vector<std::string>(argv, argv + argc), std::move(switches));
}

}  // namespace nw::sdk
