#pragma once
// Runs a GraphQL request against a schema: picks the operation, validates
// the document (unknown fields and arguments, missing or ill-typed
// arguments, selections on leaves, undeclared or unused variables), coerces
// the variables, and resolves exactly the selected fields through resolver
// objects, with GraphQL's null propagation. The answer is GitHub's JSON
// shape: {"data": ...} with "errors" beside it when a field failed, or only
// {"errors": [...]} when the request could not run at all.

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fake_github/graphql_reader.h"

namespace nw::fake_github {

struct GqlObject;

// The value a resolver gives for one field.
struct GqlOut {
  enum class Kind { kNull, kLeaf, kObject, kList };
  Kind kind = Kind::kNull;
  std::string json;                         // kLeaf: the encoded value
  std::shared_ptr<const GqlObject> object;  // kObject
  std::vector<GqlOut> list;                 // kList

  static GqlOut Null() { return {}; }
  static GqlOut String(std::string_view s);
  static GqlOut Int(int64_t v);
  static GqlOut Bool(bool b);
  static GqlOut Enum(std::string_view name) { return String(name); }
  // A nullable integer: null when `v` is 0 (the state's "none").
  static GqlOut IntOrNull(int64_t v) { return v == 0 ? Null() : Int(v); }
  static GqlOut Object(std::shared_ptr<const GqlObject> o);
  static GqlOut List(std::vector<GqlOut> items);
};

// A field that could not be resolved: its value becomes null and the answer
// carries the error, with `type` (such as "NOT_FOUND") when not empty.
struct GqlFieldError {
  std::string type;
  std::string message;
};

// The arguments of a field with variables substituted and defaults applied;
// an argument given as null or not given is absent.
using GqlArgs = std::map<std::string, GqlValue, std::less<>>;

// The text or integer argument `name`, or nullopt when absent.
std::optional<std::string> ArgString(const GqlArgs& args, std::string_view name);
std::optional<int64_t> ArgInt(const GqlArgs& args, std::string_view name);

// An object of the answer: its concrete type name and its field resolver.
// The resolver is only asked for fields the type declares.
struct GqlObject {
  std::string type;
  std::function<std::expected<GqlOut, GqlFieldError>(std::string_view field, const GqlArgs& args)> resolve;
};

struct GqlRequest {
  std::string query;
  std::map<std::string, GqlValue> variables;  // from the request's JSON
  std::string operation_name;                 // empty when not given
};

// Executes `request`. `query_root` and `mutation_root` resolve the fields of
// the schema's Query and Mutation types. Returns the JSON answer body.
std::string ExecuteGql(const GqlSchemaDocument& schema, const GqlRequest& request, const GqlObject& query_root,
                       const GqlObject& mutation_root);

// The answer for a request that cannot run: {"errors":[{"message": ...}]}.
std::string GqlErrorAnswer(std::string_view message);

}  // namespace nw::fake_github
