#include "sdk/sdk.h"

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "base/platform.h"

namespace nw::sdk {

const RecordDescriptor& Schema::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Schema>("Schema")
                                        .Field("Description", &Schema::Description, "description,omitempty")
                                        .Field("Type", &Schema::Type, "type,omitempty")
                                        .Field("IsSensitive", &Schema::IsSensitive, "isSensitive,omitempty")
                                        .Build();
  return d;
}

const RecordDescriptor& Field::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<Field>("Field")
                                        .Field("Description", &Field::Description, "description")
                                        .Field("Type", &Field::Type, "type")
                                        .Field("IsSensitive", &Field::IsSensitive, "isSensitive")
                                        .Build();
  return d;
}

const RecordDescriptor& logOption::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<logOption>("logOption")
                                        .Field("Debug", &logOption::Debug, "debug")
                                        .Field("JSONLog", &logOption::JSONLog, "jsonlog")
                                        .Field("NewLog", &logOption::NewLog, "newlog")
                                        .Build();
  return d;
}

const RecordDescriptor& orvane::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<orvane>("orvane").Field("Log", &orvane::Log, "log").Build();
  return d;
}

const RecordDescriptor& OrvaneOption::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<OrvaneOption>("OrvaneOption").Field("Orvane", &OrvaneOption::Orvane, "orvane").Build();
  return d;
}

const RecordDescriptor& orvaneHolder::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<orvaneHolder>("orvaneHolder").Field("Data", &orvaneHolder::Data, "data").Build();
  return d;
}

std::string StateFilePath(const std::vector<std::string>& args) { return args.empty() ? std::string() : args.back(); }

namespace {

const char* KindText(JsonTopLevel::Kind kind) {
  switch (kind) {
    case JsonTopLevel::Kind::kArray: return "a JSON array";
    case JsonTopLevel::Kind::kText: return "a JSON text";
    case JsonTopLevel::Kind::kNumber: return "a JSON number";
    case JsonTopLevel::Kind::kBool: return "a JSON boolean";
    default: return "a JSON value";
  }
}

// Another JSON file named by mistake (a SARIF log, a package.json) would
// read as an empty state and be written back as one, its content gone; such
// a file is refused before the run. An empty object and null still read as
// an empty state, and a file holding any key of the record (matched as the
// reader matches keys) is read as it is.
Status CheckTopLevel(const std::string& path, const Shape& shape, const JsonTopLevel& top, Status decoded) {
  if (shape.kind != ShapeKind::kRecord) return decoded;
  switch (top.kind) {
    case JsonTopLevel::Kind::kUnread:
    case JsonTopLevel::Kind::kNull: return decoded;
    case JsonTopLevel::Kind::kObject:
      if (!decoded || top.keys == 0 || top.known > 0) return decoded;
      {
        std::string keys;
        for (const FieldDescriptor& f : shape.record().fields) {
          if (!keys.empty()) keys += ", ";
          keys += f.JSONKey();
        }
        return Fail(Errorf("%s is not a state file: it has none of the keys %s", path, keys));
      }
    default: return Fail(Errorf("%s is not a state file: it holds %s, not an object", path, KindText(top.kind)));
  }
}

}  // namespace

Status Load(const std::string& path, const Shape& shape, void* out) {
  // A FIFO or a device is refused before it is opened: it could block the
  // run or grow memory without end.
  if (auto st = platform::CheckRegularFile(path); !st) return st;
  JsonTopLevel top;
  Status st = DecodeJSONFile(path, shape, out, DecodeMode::kStrict, nullptr, &top);
  return CheckTopLevel(path, shape, top, std::move(st));
}

Status LoadWithOptions(const std::string& path, const Shape& shape, void* out, orvaneHolder& holder, Status& options) {
  if (auto st = platform::CheckRegularFile(path); !st) {
    options = st;
    return st;
  }
  JsonCompanion companion{ShapeFor<orvaneHolder>(), &holder, {}};
  JsonTopLevel top;
  Status st = DecodeJSONFile(path, shape, out, DecodeMode::kStrict, &companion, &top);
  options = std::move(companion.status);
  return CheckTopLevel(path, shape, top, std::move(st));
}

Status Save(const std::string& path, const Shape& shape, const void* value) {
  // The document goes into a temporary file that replaces the state file only
  // once it is complete, so a value that cannot be encoded, or a failed write,
  // never costs the previous state. Streaming keeps a large document from
  // sitting in memory whole.
  return platform::WriteFileReplacingStream(
      path, [&](const platform::ContentWriter& write) -> Status { return Encode(shape, value, write); });
}

Status Encode(const Shape& shape, const void* value, const platform::ContentWriter& write) {
  if (auto st = EncodeJSONTo(shape, value, JsonStyle::kIndented, write); !st) return st;
  return write("\n");
}

}  // namespace nw::sdk
