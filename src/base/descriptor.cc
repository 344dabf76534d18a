#include "base/descriptor.h"

namespace nw {

namespace {

// `prefix` followed by `rest`. Appending to a string that starts as the prefix
// keeps GCC 12 from its false -Wrestrict alarm about `"literal" + string`
// under -O2 and higher.
std::string Prefixed(std::string_view prefix, const std::string& rest) {
  std::string s;
  s.reserve(prefix.size() + rest.size());
  s.append(prefix).append(rest);
  return s;
}

}  // namespace

std::string Shape::TypeName() const {
  switch (kind) {
    case ShapeKind::kScalar: return std::string(scalar_name);
    case ShapeKind::kRecord: return record().name;
    case ShapeKind::kList: return Prefixed("[]", elem->TypeName());
    case ShapeKind::kOptional: return Prefixed("*", elem->TypeName());
    case ShapeKind::kMap: return Prefixed("map[string]", elem->TypeName());
    case ShapeKind::kRaw: return "json.RawMessage";
  }
  return "";
}

std::string_view FieldDescriptor::JSONKey() const {
  if (!json.has_value()) return name;
  std::string_view tag = *json;
  std::string_view key = tag.substr(0, tag.find(','));
  if (key == "-" && tag.size() == 1) return {};
  if (key.empty()) return name;
  return key;
}

bool FieldDescriptor::OmitEmpty() const {
  if (!json.has_value()) return false;
  std::string_view tag = *json;
  size_t comma = tag.find(',');
  while (comma != std::string_view::npos) {
    tag.remove_prefix(comma + 1);
    comma = tag.find(',');
    if (tag.substr(0, comma) == "omitempty") return true;
  }
  return false;
}

const std::function<std::string()>* RecordDescriptor::Description(std::string_view op) const {
  for (const auto& [name, fn] : descriptions) {
    if (name == op) return &fn;
  }
  return nullptr;
}

}  // namespace nw
