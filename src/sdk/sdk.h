#pragma once
// The state file: the JSON document through which the pipeline host hands the
// adapter its inputs and takes back its results. The adapter's own record sits
// under `data`; the other top-level keys belong to the pipeline and are carried
// through.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/error.h"
#include "base/platform.h"

namespace nw::sdk {

// A command-line flag that an adapter adds to the runtime's own: boolean,
// its value reaching the workflow through SDKState::Switch, or one that takes
// a text (`-name VALUE`), reaching it through SDKState::Text.
struct AdapterSwitch {
  std::string name;   // without dashes; not one of the runtime's flags
  std::string usage;  // the help text of the usage entry
  bool takesText = false;
  // Called once after the command line is parsed and before the state file
  // is read, with whether the switch is on (a text one: given a non-empty
  // text), so that the adapter can shape what it reads. Optional.
  std::function<void(bool on)> onParsed = {};
};

// The handle a workflow receives to hand results on to later pipeline stages
// and to learn how the run was asked for. Abstract so the test double can
// collect what a workflow queues.
class SDKState {
 public:
  virtual ~SDKState() = default;
  // Appends the values, in order, after the existing adapter entries. Each must
  // be valid JSON text; neither content nor duplicates are checked.
  virtual void QueueUpAdapters(std::vector<RawJSON> values) = 0;
  // Appends the stage names, in order, after the existing ones.
  virtual void QueueUpStages(std::vector<std::string> stages) = 0;
  // Whether -dry-run was given: the runtime then does not write the state
  // file back, and the workflow must not write anywhere either.
  [[nodiscard]] virtual bool DryRun() const { return false; }
  // The value of the adapter switch `name`; false when it was not given or
  // is not registered.
  [[nodiscard]] virtual bool Switch(std::string_view name) const {
    (void)name;
    return false;
  }
  // The text given to the adapter switch `name`; empty when it was not
  // given or is not registered.
  [[nodiscard]] virtual std::string Text(std::string_view name) const {
    (void)name;
    return {};
  }
};

// One `schema` entry; empty texts and false are left out when written.
struct Schema {
  std::string Description;
  std::string Type;
  bool IsSensitive = false;
  static const RecordDescriptor& Descriptor();
};

// One field entry of a `types` entry; all three keys are always written.
struct Field {
  std::string Description;
  std::string Type;
  bool IsSensitive = false;
  static const RecordDescriptor& Descriptor();
};

// The state file record. `Data` refers to the state record of type T, which
// the owner of the stateFile keeps alive; it is never null. Fields are written
// in declaration order; the four pipeline fields only when they hold anything.
template <class T>
struct stateFile final : SDKState {
  T* Data = nullptr;
  std::map<std::string, std::optional<sdk::Schema>> Schema;  // an entry may be null
  // A type given as {} is written back as {}, one given as null as null.
  std::map<std::string, NullableMap<sdk::Field>> Types;
  std::vector<RawJSON> Adapters;  // each kept as its JSON text
  std::vector<std::string> Stages;

  void QueueUpAdapters(std::vector<RawJSON> values) override {
    for (auto& v : values) Adapters.push_back(std::move(v));
  }
  void QueueUpStages(std::vector<std::string> stages) override {
    for (auto& s : stages) Stages.push_back(std::move(s));
  }

  static const RecordDescriptor& Descriptor();
};

// The host's log switches, read from data.orvane.log. A missing key is false.
struct logOption {
  bool Debug = false;
  bool JSONLog = false;
  bool NewLog = false;
  static const RecordDescriptor& Descriptor();
};

struct orvane {
  logOption Log;
  static const RecordDescriptor& Descriptor();
};

struct OrvaneOption {
  orvane Orvane;
  static const RecordDescriptor& Descriptor();
};

// The record the host options are loaded into: only `data` is read.
struct orvaneHolder {
  OrvaneOption Data;
  static const RecordDescriptor& Descriptor();
};

// The path of the state file: the last element of the argument list (element 0
// is the program path, so with no arguments the program's own path). Empty
// only when `args` is empty.
[[nodiscard]] std::string StateFilePath(const std::vector<std::string>& args);

// Reads the file at `path` and fills the value at `out` (stored as `shape`)
// from it. Returns the read error or the JSON error unchanged: the first names
// the path and the system's reason, the second the position or the key path.
// A document that cannot be the record's (an array or other non-object, or an
// object with keys none of which the record has) fails with an error naming
// the path as not a state file; an empty object and null read as empty.
[[nodiscard]] Status Load(const std::string& path, const Shape& shape, void* out);

// Reads the state file once and fills both the value at `out` (as Load does)
// and the host's log options. Returns what Load would return; `options` gets
// what a Load of the options alone would: success, or a failure after which
// `holder` is to be ignored.
[[nodiscard]] Status LoadWithOptions(const std::string& path, const Shape& shape, void* out, orvaneHolder& holder,
                                     Status& options);

// Encodes the value completely (indented, one line feed at the end), then
// replaces the file at `path` with it. On an encoding failure the file is not
// touched; a write failure leaves the previous content intact wherever the
// file could be replaced atomically.
[[nodiscard]] Status Save(const std::string& path, const Shape& shape, const void* value);

// Hands the encoding of the value that Save writes (indented, one line feed
// at the end) to `write` piece by piece; stops at the first error.
[[nodiscard]] Status Encode(const Shape& shape, const void* value, const platform::ContentWriter& write);

template <class R>
[[nodiscard]] Status Encode(const R& value, const platform::ContentWriter& write) {
  return Encode(*ShapeFor<R>(), &value, write);
}

template <class R>
[[nodiscard]] Status Load(const std::string& path, R& out) {
  return Load(path, *ShapeFor<R>(), &out);
}

template <class R>
[[nodiscard]] Status Save(const std::string& path, const R& value) {
  return Save(path, *ShapeFor<R>(), &value);
}

namespace internal {
// The descriptor of stateFile<T>: `data` with T's shape, then the four
// pipeline fields.
template <class T>
RecordDescriptor BuildStateFileDescriptor() {
  using SF = stateFile<T>;
  RecordDescriptor d = RecordBuilder<SF>("stateFile")
                           .Field("Schema", &SF::Schema, "schema,omitempty")
                           .Field("Types", &SF::Types, "types,omitempty")
                           .Field("Adapters", &SF::Adapters, "adapters,omitempty")
                           .Field("Stages", &SF::Stages, "stages,omitempty")
                           .Build();
  // `Data` refers to a record held elsewhere, so its accessor follows the
  // pointer instead of returning the member's own address.
  FieldDescriptor data;
  data.name = "Data";
  data.json = "data";
  data.shape = ShapeFor<T>();
  data.access = [](void* rec) -> void* { return static_cast<SF*>(rec)->Data; };
  d.fields.insert(d.fields.begin(), std::move(data));
  return d;
}
}  // namespace internal

template <class T>
const RecordDescriptor& stateFile<T>::Descriptor() {
  static const RecordDescriptor d = internal::BuildStateFileDescriptor<T>();
  return d;
}

}  // namespace nw::sdk
