/*
 * Turns a tree of field descriptors into the adapter model with a queue-driven walk.
 * parseStructTagsFromState seeds the queue from the root, then for each task peels list, optional
 * and map wrappers off the shape until it reaches a record. The record's leaves go to
 * addFieldToModel as inputs or to createCustomField as part of a type, and its other fields are
 * queued in turn. Key paths grow level by level and also name anonymous records, so config
 * entries, model keys and type names depend on the same path handling.
 */
#include "sdk/model_generator.h"

#include <deque>
#include <utility>

#include "base/format.h"
#include "log/exported.h"

namespace nw::sdk {

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// Bytes after which the next letter starts a word. Non-ASCII bytes never
// separate, so multi-byte characters stay intact.
bool IsWordSeparator(char c) {
  // Where char is signed, bytes from 0x80 up are negative, so the range test needs the unsigned
  // value.
  auto u = static_cast<unsigned char>(c);
  if (u >= 0x80) return false;
  return !(IsAsciiLetter(c) || IsAsciiDigit(c) || c == '_');
}

std::string_view TrimOneWildcard(std::string_view ns) {
  if (ns.ends_with(".*")) ns.remove_suffix(2);
  return ns;
}

// An anonymous record's name: github.repository -> GithubRepository.
std::string NameFromNamespace(std::string_view ns) {
  // The wildcard goes first so that an entry and its type get the same name: both
  // "github.repository" and "github.repository.*" give GithubRepository. An inner wildcard stays
  // as a character and starts a word, so "jobs.*.steps" gives Jobs*Steps.
  ns = TrimOneWildcard(ns);
  std::string out;
  out.reserve(ns.size());
  bool wordStart = true;
  for (char c : ns) {
    if (c == '.') {
      wordStart = true;
      continue;
    }
    if (wordStart && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    out += c;
    wordStart = IsWordSeparator(c);
  }
  return out;
}

// An annotation that is present but empty counts as no annotation, as it does in getValidStateTag.
bool IsAnnotated(const FieldDescriptor& f) { return f.state.has_value() && !f.state->empty(); }

const RecordDescriptor* AsRecord(const Shape& s) { return s.kind == ShapeKind::kRecord ? &s.record() : nullptr; }

std::string DescriptionOrWarn(std::string_view ns, const RecordDescriptor& parent, const FieldDescriptor& field) {
  auto desc = parseDescription(ns, parent, field);
  if (!desc) {
    log::Warn(desc.error().Text());
    return "";
  }
  return *std::move(desc);
}

}  // namespace

bool isArrayType(const Shape& shape) { return shape.kind == ShapeKind::kList; }

std::string orvaneTypeName(std::string_view ns, const Shape& shape) {
  switch (shape.kind) {
    case ShapeKind::kScalar: return std::string(shape.scalar_name);
    case ShapeKind::kRecord: {
      const RecordDescriptor& r = shape.record();
      if (!r.name.empty()) return r.name;
      return ns.empty() ? std::string() : NameFromNamespace(ns);
    }
    case ShapeKind::kOptional: return orvaneTypeName(ns, *shape.elem);
    case ShapeKind::kList: return "[]" + orvaneTypeName(ns, *shape.elem);
    case ShapeKind::kMap: {
      const Shape& value = *shape.elem;
      // A map of records, direct or optional, takes the record's bare name because the walk marks
      // the map level in the key path with ".*". Other maps keep a "map[string]" prefix.
      bool recordValue = value.kind == ShapeKind::kRecord ||
                         (value.kind == ShapeKind::kOptional && value.elem->kind == ShapeKind::kRecord);
      if (recordValue) return orvaneTypeName(ns, value);
      return "map[string]" + orvaneTypeName(ns, value);
    }
    case ShapeKind::kRaw: return shape.TypeName();
  }
  return "";
}

std::string getValidJSONTag(const RecordDescriptor& parent, const FieldDescriptor& field) {
  // A field whose gate is closed is not part of the record for now.
  if (!field.Present()) return "";
  std::string_view tag = field.json.has_value() ? std::string_view(*field.json) : std::string_view();
  // Without a comma, find returns npos and substr keeps the whole tag. "name,omitempty" gives
  // "name"; ",omitempty" gives an empty key and so the warning below.
  std::string_view key = tag.substr(0, tag.find(','));
  if (key.empty()) {
    log::Warnf("Field %s in %s do not have JSON tag", field.name, parent.name);
    return "";
  }
  if (key == "-") return "";
  return std::string(key);
}

Result<stateTag> getValidStateTag(std::string_view ns, const FieldDescriptor& field) {
  // A missing annotation is a success with an empty state type. createCustomField accepts that,
  // while addFieldToModel turns it into an error.
  if (!field.state.has_value() || field.state->empty()) return stateTag{};
  const std::string& tag = *field.state;
  std::vector<std::string_view> parts;
  std::string_view rest = tag;
  // Pieces are neither trimmed nor dropped when empty: "in," splits into "in" and "", and "in,
  // sensitive" keeps its space, so both fail the check for the second piece.
  for (size_t comma; (comma = rest.find(',')) != std::string_view::npos;) {
    parts.push_back(rest.substr(0, comma));
    rest.remove_prefix(comma + 1);
  }
  parts.push_back(rest);

  if (parts.size() > 2) {
    return Fail(
        Errorf("parse resource '%s' state tag '%s' error: the correct syntax should be "
               "'state:\"stateType[,sensitive]\"' or 'state:\"sensitive\"'",
               ns, tag));
  }
  if (parts.size() == 2) {
    if (parts[1] != "sensitive") {
      return Fail(Errorf("parse resource '%s' state tag error: invalid sensitive tag '%s', it can only be 'sensitive'",
                         ns, parts[1]));
    }
    // The state type is passed on unchecked; addFieldToModel is where values other than in and out
    // are refused.
    return stateTag{std::string(parts[0]), true};
  }
  if (parts[0] == "sensitive") return stateTag{"", true};
  return stateTag{std::string(parts[0]), false};
}

Result<std::string> parseDescription(std::string_view, const RecordDescriptor& parent, const FieldDescriptor& field) {
  // Description operations are declared as nullary functions returning a text,
  // so a wrong signature cannot occur; only a missing one can.
  std::string op = field.name + "Desc";
  const auto* fn = parent.Description(op);
  if (fn == nullptr) {
    return Fail(Errorf("cant find description method for %s, please define a method '%s() string' in %s", field.name,
                       op, parent.name));
  }
  return (*fn)();
}

Result<CustomField> createCustomField(std::string_view ns, const RecordDescriptor& parent,
                                      const FieldDescriptor& field) {
  // Only the sensitive flag is used here, yet a malformed annotation still fails, even on a field
  // that is merely described as part of a type.
  auto tag = getValidStateTag(ns, field);
  if (!tag) return Fail(tag.error());
  CustomField cf;
  cf.Type = orvaneTypeName(ns, *field.shape);
  cf.Description = DescriptionOrWarn(ns, parent, field);
  cf.IsSensitive = tag->sensitive;
  return cf;
}

Status addFieldToModel(std::string_view ns, AdapterModel& model, const RecordDescriptor& parent,
                       const FieldDescriptor& field) {
  auto tag = getValidStateTag(ns, field);
  if (!tag) return Fail(tag.error());
  // An annotation of just "sensitive" also ends here, since it carries no state type.
  if (tag->stateType.empty()) {
    return Fail(Errorf("add resource '%s' to model error: should have state tag", ns));
  }
  if (tag->stateType == "in") {
    model.Config.In.emplace_back(ns);
  } else if (tag->stateType == "out") {
    model.Config.Out.emplace_back(ns);
  } else {
    return Fail(
        Errorf("parse state type of resource '%s' error: invalid state type '%s', available types are 'in' or 'out'",
               ns, tag->stateType));
  }
  CustomField cf;
  cf.Type = orvaneTypeName(ns, *field.shape);
  cf.Description = DescriptionOrWarn(ns, parent, field);
  cf.IsSensitive = tag->sensitive;
  // Config keeps the wildcard and the model key loses it: "github.repository.*" is listed in
  // config but stored under "github.repository". A repeated key replaces the earlier model entry,
  // whereas the config lists simply grow.
  model.Model[std::string(TrimOneWildcard(ns))] = std::move(cf);
  return {};
}

Status parseStructTagsFromState(AdapterModel& model, const Shape& root) {
  const RecordDescriptor* rootRecord = AsRecord(root);
  if (rootRecord == nullptr) {
    return Fail(Errorf("The state %s should be a pointer to a struct", orvaneTypeName("", root)));
  }

  std::deque<bfsTask> queue;
  for (const FieldDescriptor& f : rootRecord->fields) {
    std::string key = getValidJSONTag(*rootRecord, f);
    // These two keys are skipped at the root only; deeper fields with the same names are handled
    // like others.
    if (key.empty() || key == "adapters" || key == "stages") continue;
    if (IsSupportedType(orvaneTypeName("", *f.shape))) {
      return Fail(Errorf("cannot have first level resources: %s", f.name));
    }
    queue.push_back(bfsTask{std::move(key), &f, rootRecord, false});
  }

  while (!queue.empty()) {
    // The task is moved out before pop_front destroys the queue's element.
    bfsTask task = std::move(queue.front());
    queue.pop_front();
    const FieldDescriptor& field = *task.Field;
    bool annotated = IsAnnotated(field);
    const Shape* shape = field.shape;

    bool wasList = false;
    // Only one list level is peeled, and before the optional, so an optional list or a list of
    // lists finds no record below and ends as an unsupported type.
    if (isArrayType(*shape)) {
      if (!annotated && !task.OnlyParseType) {
        return Fail(Errorf("parse %s of type %s error: array custom type must have state tag", task.Namespace,
                           orvaneTypeName("", *shape)));
      }
      shape = shape->elem;
      wasList = true;
    }
    if (shape->kind == ShapeKind::kOptional) shape = shape->elem;

    std::string ns = task.Namespace;
    if (shape->kind == ShapeKind::kMap) {
      const Shape* value = shape->elem;
      if (value->kind == ShapeKind::kOptional) value = value->elem;
      if (annotated) {
        return Fail(Errorf("parse %s of type %s error: map field cannot have state tag", task.Namespace,
                           orvaneTypeName("", *value)));
      }
      if (value->kind != ShapeKind::kRecord) {
        return Fail(Errorf("parse %s of type %s error: map value must be a struct", task.Namespace,
                           orvaneTypeName("", *value)));
      }
      shape = value;
      // The wildcard stands for the map's keys: a leaf "id" in a map at "jobs" gets the path
      // "jobs.*.id".
      ns += ".*";
    }

    const RecordDescriptor* record = AsRecord(*shape);
    if (record == nullptr) {
      // Only leaves of a supported type may sit outside records (a float64,
      // a list of lists, a raw value cannot be described).
      return Fail(
          Errorf("parse %s of type %s error: unsupported type", task.Namespace, orvaneTypeName("", *field.shape)));
    }

    // Fields of an annotated record, or of one visited for its type alone, are collected into a
    // type entry; otherwise each leaf must carry its own state type and becomes an input.
    bool describeType = task.OnlyParseType || annotated;
    std::map<std::string, CustomField> typeEntry;
    for (const FieldDescriptor& g : record->fields) {
      std::string key = getValidJSONTag(*record, g);
      if (key.empty()) continue;
      std::string childNs = ns.empty() ? key : ns + "." + key;
      if (describeType) {
        auto cf = createCustomField(childNs, *record, g);
        if (!cf) return Fail(cf.error());
        typeEntry[key] = *std::move(cf);
      }
      if (!IsSupportedType(orvaneTypeName("", *g.shape))) {
        // Below a list, nested records are visited for their types only, and the flag is inherited
        // all the way down. Below an annotated single record it stays false, so a nested record
        // there needs its own annotation or annotated leaves.
        queue.push_back(bfsTask{childNs, &g, record, wasList || task.OnlyParseType});
      } else if (!describeType) {
        if (auto st = addFieldToModel(childNs, model, *record, g); !st) return st;
      }
    }

    // Stored only after the loop, so a type whose field failed is never added half described.
    // Another record with the same type name replaces the entry.
    if (describeType) model.Types[orvaneTypeName(ns, *shape)] = std::move(typeEntry);
    if (task.OnlyParseType || !annotated) continue;

    // With the state type "in", a list at "github.pulls" enters config.in under that path, while a
    // single record at "github.repository" enters as "github.repository.*". The declaring record
    // is passed along because the field's description is looked up there.
    std::string entryNs = wasList ? ns : ns + ".*";
    if (auto st = addFieldToModel(entryNs, model, *task.ParentType, field); !st) return st;
  }
  return {};
}

}  // namespace nw::sdk
