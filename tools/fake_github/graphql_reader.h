#pragma once
// A small GraphQL reader: executable documents (operations, variables,
// selection sets, arguments, aliases) and type-system documents (the schema
// language: scalar, type, interface, union, enum, input, directive and schema
// definitions). Fragments and directives in executable documents are not
// supported and are reported as errors.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nw::fake_github {

// A position in the document, 1-based, as GraphQL errors report it.
struct GqlLocation {
  int line = 0;
  int column = 0;
};

// A syntax error, or any other error that belongs to a place in a document.
struct GqlError {
  std::string message;
  GqlLocation loc;
};

template <class T>
using GqlResult = std::expected<T, GqlError>;

// An input value: a literal, a variable reference, or a value taken from the
// request's JSON variables (which has no location).
struct GqlMember;

struct GqlValue {
  enum class Kind { kNull, kInt, kFloat, kString, kBool, kEnum, kVariable, kList, kObject };
  Kind kind = Kind::kNull;
  std::string text;  // string value, enum or variable name, number as written
  int64_t int_value = 0;
  bool bool_value = false;
  bool int_overflow = false;  // an integer literal outside the 64-bit range
  std::vector<GqlValue> list;
  std::vector<GqlMember> fields;  // object members in order
  GqlLocation loc;

  // The member of an object value, or nullptr.
  const GqlValue* Member(std::string_view name) const;
  // The value as GraphQL prints it in error messages: "x" for strings, 7,
  // ENUM, $var, [1, 2], {a: 1}.
  std::string ToString() const;
};

// One member of an object value.
struct GqlMember {
  std::string name;
  GqlValue value;
};

// A type reference: a named type, a list of a type, either possibly non-null.
struct GqlTypeRef {
  std::string name;                        // named type; empty for a list
  std::shared_ptr<const GqlTypeRef> elem;  // list element type
  bool non_null = false;

  bool IsList() const { return elem != nullptr; }
  // The innermost named type.
  const std::string& NamedType() const { return elem ? elem->NamedType() : name; }
  // As written in the schema language: "Int!", "[String!]".
  std::string ToString() const;
};

// One field of a selection set.
struct GqlField {
  std::string alias;  // empty when the field has none
  std::string name;
  std::vector<std::pair<std::string, GqlValue>> args;
  std::vector<GqlField> selections;
  bool has_selection_set = false;
  GqlLocation loc;

  // The key the field's value has in the answer.
  const std::string& ResponseKey() const { return alias.empty() ? name : alias; }
};

struct GqlVariableDef {
  std::string name;  // without "$"
  GqlTypeRef type;
  std::optional<GqlValue> default_value;
  GqlLocation loc;
};

struct GqlOperation {
  enum class Kind { kQuery, kMutation, kSubscription };
  Kind kind = Kind::kQuery;
  std::string name;  // empty for an anonymous operation
  std::vector<GqlVariableDef> variables;
  std::vector<GqlField> selections;
  GqlLocation loc;
};

struct GqlDocument {
  std::vector<GqlOperation> operations;
};

// Reads an executable document. Errors read like GitHub's:
//   Parse error on "}" (RCURLY) at [1, 10]
[[nodiscard]] GqlResult<GqlDocument> ParseGqlDocument(std::string_view text);

// ---------------------------------------------------------------------------
// Type-system documents.

struct GqlInputValueDef {
  std::string name;
  GqlTypeRef type;
  std::optional<GqlValue> default_value;
};

struct GqlFieldDef {
  std::string name;
  std::vector<GqlInputValueDef> args;
  GqlTypeRef type;
};

struct GqlTypeDef {
  enum class Kind { kScalar, kObject, kInterface, kUnion, kEnum, kInputObject };
  Kind kind = Kind::kScalar;
  std::string name;
  std::vector<std::string> interfaces;   // kObject, kInterface
  std::vector<GqlFieldDef> fields;       // kObject, kInterface
  std::vector<GqlInputValueDef> inputs;  // kInputObject
  std::vector<std::string> values;       // kEnum values, kUnion members

  const GqlFieldDef* Field(std::string_view field) const;
  const GqlInputValueDef* Input(std::string_view input) const;
};

struct GqlSchemaDocument {
  std::vector<GqlTypeDef> types;  // directive and schema definitions are read and dropped

  const GqlTypeDef* Type(std::string_view name) const;
};

// Reads a document in the schema language. Descriptions and directives are
// skipped.
[[nodiscard]] GqlResult<GqlSchemaDocument> ParseGqlSchema(std::string_view text);

}  // namespace nw::fake_github
