/*
 * Derives names from record descriptors: type names by recursing through nested shapes, JSON keys
 * and options by cutting the annotation at its commas.
 */
#include "base/descriptor.h"

namespace nw {

// A list of optional int64_t values yields "[]*int".
std::string Shape::TypeName() const {
  switch (kind) {
    case ShapeKind::kScalar: return std::string(scalar_name);
    case ShapeKind::kRecord: return record().name;
    case ShapeKind::kList: return "[]" + elem->TypeName();
    case ShapeKind::kOptional: return "*" + elem->TypeName();
    case ShapeKind::kMap: return "map[string]" + elem->TypeName();
    case ShapeKind::kRaw: return "json.RawMessage";
  }
  return "";
}

std::string_view FieldDescriptor::JSONKey() const {
  if (!Present()) return {};
  if (!json.has_value()) return name;
  std::string_view tag = *json;
  std::string_view key = tag.substr(0, tag.find(','));
  // Only a bare "-" hides the field; the annotation "-," gives the key "-".
  if (key == "-" && tag.size() == 1) return {};
  if (key.empty()) return name;
  return key;
}

bool FieldDescriptor::OmitEmpty() const {
  if (!json.has_value()) return false;
  std::string_view tag = *json;
  size_t comma = tag.find(',');
  while (comma != std::string_view::npos) {
    // Dropping the text before the first comma keeps a key spelled "omitempty" from counting as
    // the option.
    tag.remove_prefix(comma + 1);
    comma = tag.find(',');
    if (tag.substr(0, comma) == "omitempty") return true;
  }
  return false;
}

const std::function<std::string()>* RecordDescriptor::Description(std::string_view op) const {
  for (const auto& [name, fn] : descriptions) {
    // The first match wins, and the pointer refers into this descriptor's own vector.
    if (name == op) return &fn;
  }
  return nullptr;
}

}  // namespace nw
