#pragma once
// The input-model generator: walks the descriptor tree of a state record
// breadth-first and fills an AdapterModel with the annotated inputs (`model`,
// `config.in`, `config.out`) and the record types they are made of (`types`).
// It reads only the shape, never the record's values. Recoverable problems
// (a field without JSON key, a missing description) are logged as warnings on
// the default logger; everything else is an error that ends the walk at once,
// leaving the model partly filled.

#include <string>
#include <string_view>

#include "base/descriptor.h"
#include "base/error.h"
#include "sdk/config.h"

namespace nw::sdk {

// One entry of the walk's queue.
struct bfsTask {
  std::string Namespace;               // the field's key path
  const FieldDescriptor* Field;        // not owned; descriptors are static
  const RecordDescriptor* ParentType;  // the record that declares Field
  bool OnlyParseType = false;          // visited only to describe its record type
};

// A parsed state annotation.
struct stateTag {
  std::string stateType;  // "in", "out", anything else, or empty
  bool sensitive = false;
};

// Fills `model` from the state record shape `root`. Fails when the root is not
// a record, on a leaf directly under the root, on a malformed state
// annotation, an unannotated list of records, a misplaced map, or a leaf
// without a state type.
[[nodiscard]] Status parseStructTagsFromState(AdapterModel& model, const Shape& root);

template <class T>
[[nodiscard]] Status parseStructTagsFromState(AdapterModel& model, const T&) {
  return parseStructTagsFromState(model, *ShapeFor<T>());
}

// The field's JSON key: its JSON annotation up to the first comma. Empty for
// "-" (silently) and when there is no key (with a warning naming the field and
// `parent`).
[[nodiscard]] std::string getValidJSONTag(const RecordDescriptor& parent, const FieldDescriptor& field);

// Parses the field's state annotation: "type", "type,sensitive" or
// "sensitive". `ns` only names the field in error texts.
[[nodiscard]] Result<stateTag> getValidStateTag(std::string_view ns, const FieldDescriptor& field);

// The text of `parent`'s description operation "<field name>Desc", or an
// error when `parent` has none.
[[nodiscard]] Result<std::string> parseDescription(std::string_view ns, const RecordDescriptor& parent,
                                                   const FieldDescriptor& field);

// The model/type entry for `field` of `parent` at key path `ns`. A missing
// description is a warning and leaves the description empty.
[[nodiscard]] Result<CustomField> createCustomField(std::string_view ns, const RecordDescriptor& parent,
                                                    const FieldDescriptor& field);

// Adds `field` to `model`: its key path `ns` to config.in or config.out (by
// state type) and its CustomField to model.model under `ns` without one
// trailing ".*". Fails without a state type or with one other than in/out.
[[nodiscard]] Status addFieldToModel(std::string_view ns, AdapterModel& model, const RecordDescriptor& parent,
                                     const FieldDescriptor& field);

// True for a list shape.
[[nodiscard]] bool isArrayType(const Shape& shape);

// The model's name for `shape`: scalar names, record names, "[]" + element for
// lists; optional references and map values are named by their target. An
// anonymous record is named after `ns` (github.repository -> GithubRepository).
[[nodiscard]] std::string orvaneTypeName(std::string_view ns, const Shape& shape);

}  // namespace nw::sdk
