#pragma once
// The input model: what the adapter prints under the model flag so the host
// learns which keys of `data` it reads or writes, with their types and
// descriptions.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"

namespace nw::sdk {

// One described input or one field of a described record type.
struct CustomField {
  std::string Description;
  std::string Type;
  bool IsSensitive = false;  // written only when true
  static const RecordDescriptor& Descriptor();
};

// Which key paths the adapter reads (`in`) and writes (`out`); empty lists are
// written as null.
struct AdapterConfig {
  std::vector<std::string> Command;
  std::vector<std::string> In;
  std::vector<std::string> Out;
  static const RecordDescriptor& Descriptor();
};

struct AdapterModel {
  std::string Name;
  std::string Type;
  std::string Stage;
  AdapterConfig Config;
  std::map<std::string, std::map<std::string, CustomField>> Types;
  std::map<std::string, CustomField> Model;
  static const RecordDescriptor& Descriptor();
};

// The stage every model carries; the host fills in the real one.
inline constexpr std::string_view kStagePlaceHolder = "STAGE_PLACE_HOLDER";

// A model with empty name and type, the placeholder stage, and as its only
// command the file name of `programPath` (without directories).
[[nodiscard]] AdapterModel NewAdapterModel(std::string_view programPath);

// The shape names that the model generator treats as leaves.
[[nodiscard]] const std::vector<std::string>& supportedTypes();
[[nodiscard]] bool IsSupportedType(std::string_view typeName);

}  // namespace nw::sdk
