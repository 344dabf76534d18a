/*
 * Builds the model value and the field tables that describe its three record types, and tells
 * whether a type name is in a fixed list. The tables and the list are function-local statics: the
 * first call constructs them, under the language's thread-safe initialization, and later calls
 * return a reference to the same object.
 */
#include "sdk/config.h"

#include <algorithm>

#include "base/platform.h"

namespace nw::sdk {

const RecordDescriptor& CustomField::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<CustomField>("CustomField")
                                        .Field("Description", &CustomField::Description, "description")
                                        .Field("Type", &CustomField::Type, "type")
                                        .Field("IsSensitive", &CustomField::IsSensitive, "isSensitive,omitempty")
                                        .Build();
  return d;
}

const RecordDescriptor& AdapterConfig::Descriptor() {
  // NullWhenEmpty follows the Field call it applies to, so a list added here needs its own call to
  // be written as null when empty.
  static const RecordDescriptor d = RecordBuilder<AdapterConfig>("AdapterConfig")
                                        .Field("Command", &AdapterConfig::Command, "command")
                                        .NullWhenEmpty()
                                        .Field("In", &AdapterConfig::In, "in")
                                        .NullWhenEmpty()
                                        .Field("Out", &AdapterConfig::Out, "out")
                                        .NullWhenEmpty()
                                        .Build();
  return d;
}

const RecordDescriptor& AdapterModel::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<AdapterModel>("AdapterModel")
                                        .Field("Name", &AdapterModel::Name, "name")
                                        .Field("Type", &AdapterModel::Type, "type")
                                        .Field("Stage", &AdapterModel::Stage, "stage")
                                        .Field("Config", &AdapterModel::Config, "config")
                                        .Field("Types", &AdapterModel::Types, "types")
                                        .Field("Model", &AdapterModel::Model, "model")
                                        .Build();
  return d;
}

// Both maps and the In and Out lists stay empty too. For example, "/opt/bin/tool" gives the
// Command list {"tool"}.
AdapterModel NewAdapterModel(std::string_view programPath) {
  AdapterModel m;
  m.Stage = kStagePlaceHolder;
  m.Config.Command.push_back(platform::BaseName(programPath));
  return m;
}

const std::vector<std::string>& supportedTypes() {
  static const std::vector<std::string> names = {"int",      "float", "string", "bool",
                                                 "[]string", "[]int", "[]bool", "[]float"};
  return names;
}

// The match is exact and case-sensitive, by linear scan: "[]int" is found, while "Int", "[][]int"
// and an empty name are not.
bool IsSupportedType(std::string_view typeName) {
  const auto& names = supportedTypes();
  return std::find(names.begin(), names.end(), typeName) != names.end();
}

}  // namespace nw::sdk
