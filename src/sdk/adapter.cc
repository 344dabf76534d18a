#include "sdk/adapter.h"

#include "base/format.h"
#include "base/json_writer.h"
#include "log/exported.h"
#include "log/writer.h"
#include "sdk/cliopt.h"
#include "sdk/flags.h"
#include "sdk/model_generator.h"
#include "sdk/simple_writer.h"

namespace nw::sdk {

AdapterBase::AdapterBase(std::string_view displayName, std::string_view adapterType,
                         std::vector<std::string> processArgs)
    : defaultName(displayName), args(std::move(processArgs)) {
  parsedModel = std::make_shared<AdapterModel>(NewAdapterModel(args.empty() ? "" : args.front()));
  parsedModel->Name = displayName;
  parsedModel->Type = adapterType;
  parseFn = [](AdapterModel& m, const Shape& shape) { return parseStructTagsFromState(m, shape); };
  out = log::StdoutTextSink();
  flagOut = std::make_shared<appendDashWriter>(log::StderrTextSink());
}

std::optional<int64_t> AdapterBase::initOptions() {
  FlagSet flags(args.empty() ? "" : args.front(), flagOut);
  flags.Bool(&model, "model", false, "Print the schemas and types to stdout.");
  flags.Bool(&debug, "debug", false, "Set the logging level to DEBUG.");
  flags.Bool(&newLog, "new-log", false, "Write structured log lines with time, name and level.");
  flags.Bool(&jsonLog, "json-log", false, "Set the logs to json structure log.");
  flags.String(&stage, "stage", "", "Set the stage of current adapter.");
  flags.String(&name, "name", defaultName, "Set adapter name.");
  flags.Bool(
      &dryRun, "dry-run", false,
      "Read everything but write nothing: print the writes a run would make; the state file is not written back.");
  for (const AdapterSwitch& s : switches) {
    // A map node never moves, so the parser may keep the address.
    if (s.takesText) {
      flags.String(&switchTexts[s.name], s.name, "", s.usage);
    } else {
      flags.Bool(&switchValues[s.name], s.name, false, s.usage);
    }
  }
  flags.Bool(&printVersion, "version", false, "Print the version and exit.");

  // Without any argument the last one would be the program itself, taken as
  // the state file; say what is missing instead.
  if (args.size() < 2) {
    (void)flagOut->Write("missing state file: give its path as the last argument\n");
    flags.Usage();
    return 2;
  }
  switch (flags.Parse(std::vector<std::string>(args.begin() + 1, args.end()))) {
    case FlagSet::Outcome::kOk: break;
    case FlagSet::Outcome::kHelp: return 0;
    case FlagSet::Outcome::kError: return 2;
  }
  if (printVersion) {
    (void)out->Write(version + "\n");
    return 0;
  }
  // A command line whose last argument the parser took as a flag (the path
  // forgotten) names no state file, as one without arguments names none; a
  // flag after the path is still taken as the path, since parsing stopped
  // there. The model needs no state file at all.
  if (flags.EndedOnFlag() && !model) {
    (void)flagOut->Write(
        Sprintf("missing state file: %s is a flag; give the state file's path as the last argument\n", args.back()));
    flags.Usage();
    return 2;
  }
  for (const AdapterSwitch& s : switches) {
    if (s.onParsed) s.onParsed(s.takesText ? !switchTexts[s.name].empty() : switchValues[s.name]);
  }
  return std::nullopt;
}

void AdapterBase::loadOrvaneOptions() {
  // The host options are optional: a missing or malformed file is reported by
  // the real load later, so nothing is said here. Unless only the model is
  // printed, the state is read in the same pass: a big state file is then
  // read and parsed once, not twice.
  orvaneHolder holder;
  Status options;
  if (model || !preloadState(holder, options)) options = Load(StatePath(), holder);
  if (!options) return;
  orvane = holder.Data;
  const logOption& opt = orvane.Orvane.Log;
  debug = debug || opt.Debug;
  newLog = newLog || opt.NewLog;
  jsonLog = jsonLog || opt.JSONLog;
}

void AdapterBase::initLogger() {
  std::shared_ptr<log::LogHook> hook;
  if (newLog) {
    log::LogLevel level = debug ? log::DebugLevel : log::InfoLevel;
    hook = logOut ? log::newWriter(level, jsonLog, logOut, /*color=*/false) : log::NewConsoleWriter(level, jsonLog);
  } else {
    hook = logOut ? std::make_shared<simpleWriter>(logOut) : newSimpleWriter();
  }
  log::Init(name, {hook});
}

std::optional<int64_t> AdapterBase::handleModel() {
  if (!model) return std::nullopt;
  // The state record is still empty here; the generator needs only its shape.
  if (auto st = parseFn(*parsedModel, stateShape()); !st) {
    log::Error(st.error().Text());
    return 1;
  }
  auto json = EncodeJSON(*parsedModel, JsonStyle::kIndented);
  if (!json) {
    log::Errorf("marshal parsed model error: %s", json.error().Text());
    return 1;
  }
  json->push_back('\n');
  (void)out->Write(*json);
  return 0;
}

std::optional<int64_t> AdapterBase::load() {
  if (auto st = callLoad(); !st) {
    log::Error(st.error().Text());
    return 1;
  }
  return std::nullopt;
}

std::optional<int64_t> AdapterBase::Start() {
  startUpEnded_ = [this]() -> std::optional<int64_t> {
    if (auto code = initOptions()) return code;
    loadOrvaneOptions();
    initLogger();
    if (auto code = handleModel()) return code;
    return load();
  }();
  return startUpEnded_;
}

bool AdapterBase::runHandle::Switch(std::string_view switchName) const {
  auto it = runtime_.switchValues.find(switchName);
  return it != runtime_.switchValues.end() && it->second;
}

std::string AdapterBase::runHandle::Text(std::string_view switchName) const {
  auto it = runtime_.switchTexts.find(switchName);
  return it != runtime_.switchTexts.end() ? it->second : std::string();
}

int64_t AdapterBase::finish(int64_t code) {
  // A dry run leaves the state file as it was.
  if (dryRun) return code;
  if (auto st = callSave(); !st) {
    log::Error(st.error().Text());
    if (code == 0) code = 1;
  }
  return code;
}

}  // namespace nw::sdk
