/*
 * Walks one parsed operation alongside the schema and collects problems instead of stopping at the
 * first. Each field is resolved on its parent type, then its arguments are checked, then its
 * selections are entered with the field's own type as the next parent. Literals are judged by
 * shape, while variables inside them are judged by their declared type; their names are remembered
 * so that unused declarations can be reported after the walk. The same shape check serves runtime
 * variable values, with a flag for the differences. A separate function turns the collected
 * problems into the JSON answer.
 */
#include "fake_github/graphql_validator.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <set>

#include "base/format.h"
#include "base/json_writer.h"
#include "fake_github/graphql_schema.h"

namespace nw::fake_github {

namespace {

using Kind = GqlValue::Kind;

// The overflow flag is tested before int_value is looked at. 2147483647 passes and 2147483648 does
// not, although the latter can be held by a wider integer.
bool IsInt32(const GqlValue& v) {
  return v.kind == Kind::kInt && !v.int_overflow && v.int_value >= std::numeric_limits<int32_t>::min() &&
         v.int_value <= std::numeric_limits<int32_t>::max();
}

// Whether `v` fits `type`. A literal may hold variables (checked where they
// are used); a runtime value comes from JSON and carries enum values as texts.
bool Fits(const GqlSchemaDocument& schema, const GqlValue& v, const GqlTypeRef& type, bool runtime) {
  // A variable in a literal passes for now, because VariableUses compares its declared type later.
  // A runtime value has to be concrete, so a variable there is refused.
  if (v.kind == Kind::kVariable) return !runtime;
  // Null is settled before the list and name cases, so the code below never sees it and each level
  // of a list applies its own nullability.
  if (v.kind == Kind::kNull) return !type.non_null;
  if (type.IsList()) {
    // GraphQL lets a single value stand for a list of one, so 5 fits [Int] when 5 fits Int. The
    // recursion applies this at each level of nesting.
    if (v.kind != Kind::kList) return Fits(schema, v, *type.elem, runtime);
    for (const GqlValue& item : v.list) {
      if (!Fits(schema, item, *type.elem, runtime)) return false;
    }
    return true;
  }
  const std::string& n = type.name;
  if (n == "Int") return IsInt32(v);
  if (n == "Float") return (v.kind == Kind::kInt && !v.int_overflow) || v.kind == Kind::kFloat;
  if (n == "String") return v.kind == Kind::kString;
  if (n == "Boolean") return v.kind == Kind::kBool;
  // BigInt is a scalar declared in the schema, so it has to be handled before the lookup below,
  // whose scalar case takes texts only and would refuse 123.
  if (n == "ID" || n == "BigInt") return v.kind == Kind::kString || (v.kind == Kind::kInt && !v.int_overflow);
  const GqlTypeDef* def = schema.Type(n);
  if (def == nullptr) return false;
  switch (def->kind) {
    case GqlTypeDef::Kind::kScalar: return v.kind == Kind::kString;
    case GqlTypeDef::Kind::kEnum:
      // In a query the enum value is the bare name OPEN, while in JSON it is the text "OPEN". Each
      // form is accepted only in its own setting, so a quoted "OPEN" in a query does not fit.
      return (v.kind == (runtime ? Kind::kString : Kind::kEnum)) &&
             std::ranges::find(def->values, v.text) != def->values.end();
    case GqlTypeDef::Kind::kInputObject:
      if (v.kind != Kind::kObject) return false;
      for (const auto& [name, member] : v.fields) {
        const GqlInputValueDef* input = def->Input(name);
        if (input == nullptr || !Fits(schema, member, input->type, runtime)) return false;
      }
      for (const GqlInputValueDef& input : def->inputs) {
        // Only absence is tested here. A member given as null is present, and the loop above has
        // already refused it for a non-null type.
        if (input.type.non_null && !input.default_value && v.Member(input.name) == nullptr) return false;
      }
      return true;
    default: return false;
  }
}

// Whether two types have the same shape when nullability is ignored.
bool SameShape(const GqlTypeRef& a, const GqlTypeRef& b) {
  // [Int!]! and [Int] have the same shape, while Int and [Int] do not. Nullability is left to
  // NullabilityFits, which relies on this check having passed first.
  if (a.IsList() != b.IsList()) return false;
  return a.IsList() ? SameShape(*a.elem, *b.elem) : a.name == b.name;
}

// Whether a variable of type `var` may stand where `loc` is expected.
bool NullabilityFits(const GqlTypeRef& var, const GqlTypeRef& loc, bool has_default) {
  // A stricter variable may always fill a looser place, so Int! fits Int. The reverse needs a
  // default, which makes Int = 1 acceptable for Int!.
  if (loc.non_null && !var.non_null && !has_default) return false;
  // A default covers the list as a whole and not its elements, so it is dropped for the inner
  // comparison: [Int] does not fit [Int!], with or without a default.
  if (var.IsList() && loc.IsList()) return NullabilityFits(*var.elem, *loc.elem, false);
  return true;
}

// Serves one run: path, used names and problems build up in the members and are not reset. The
// schema and operation are held by reference and must outlive the object.
class Validator {
 public:
  Validator(const GqlSchemaDocument& schema, const GqlOperation& op) : schema_(schema), op_(op) {
    bool mutation = op.kind == GqlOperation::Kind::kMutation;
    std::string word = mutation ? "mutation" : "query";
    // A query named Threads starts its path with "query Threads" and is called "Threads" in
    // messages. An unnamed one gives "query" and "anonymous query".
    path_.push_back(op.name.empty() ? word : word + " " + op.name);
    by_ = op.name.empty() ? "anonymous " + word : op.name;
  }

  std::vector<GqlProblem> Run() {
    bool mutation = op_.kind == GqlOperation::Kind::kMutation;
    const GqlTypeDef* root = schema_.Type(mutation ? "Mutation" : "Query");
    // Without a root type no field can be resolved, so this is the only problem reported, with
    // neither path nor extensions.
    if (root == nullptr) {
      problems_.push_back({"Schema is not configured for mutations", op_.loc, {}, {}});
      return problems_;
    }
    Selections(*root, op_.selections);
    // This has to follow the walk, which fills used_. By then path_ is back to the operation's own
    // entry, so these problems carry just that as their path.
    for (const GqlVariableDef& def : op_.variables) {
      if (!used_.contains(def.name)) {
        Add(Sprintf("Variable $%s is declared by %s but not used", def.name, by_), def.loc,
            {{"code", "variableNotUsed"}, {"variableName", def.name}});
      }
    }
    return problems_;
  }

 private:
  void Add(std::string message, GqlLocation loc, std::vector<std::pair<std::string, std::string>> ext) {
    problems_.push_back({std::move(message), loc, path_, std::move(ext)});
  }

  void Selections(const GqlTypeDef& parent, const std::vector<GqlField>& fields) {
    for (const GqlField& f : fields) {
      // Field has several early returns, so the push and pop are kept here, where they stay
      // balanced whichever way it leaves.
      path_.push_back(f.name);
      Field(parent, f);
      path_.pop_back();
    }
  }

  void Field(const GqlTypeDef& parent, const GqlField& f) {
    // __typename may be selected on any object without being declared, so it is handled before the
    // lookup, which would otherwise report it as undefined.
    if (f.name == "__typename") {
      if (f.has_selection_set) LeafWithSelections(f, "String!", "scalars");
      return;
    }
    const GqlFieldDef* def = parent.Field(f.name);
    // Without a definition there are no types to check arguments or selections against, so the
    // walk does not go below this field.
    if (def == nullptr) {
      Add(Sprintf("Field '%s' doesn't exist on type '%s'", f.name, parent.name), f.loc,
          {{"code", "undefinedField"}, {"typeName", parent.name}, {"fieldName", f.name}});
      return;
    }
    for (const auto& [name, value] : f.args) Argument(*def, name, value, f.loc);
    std::string missing;
    for (const GqlInputValueDef& arg : def->args) {
      bool given = std::ranges::any_of(f.args, [&](const auto& a) { return a.first == arg.name; });
      // An argument counts as given by name even when its value is null; Argument reports the
      // null. Selecting repository with no arguments yields "name, owner", in schema order.
      if (arg.type.non_null && !arg.default_value && !given) missing += (missing.empty() ? "" : ", ") + arg.name;
    }
    if (!missing.empty()) {
      Add(Sprintf("Field '%s' is missing required arguments: %s", f.name, missing), f.loc,
          {{"code", "missingRequiredArguments"}, {"className", "Field"}, {"name", f.name}, {"arguments", missing}});
    }
    const std::string& named = def->type.NamedType();
    const GqlTypeDef* type = schema_.Type(named);
    bool is_enum = type && type->kind == GqlTypeDef::Kind::kEnum;
    // Built-in scalars have no definition in the document, so type is null for them and they need
    // the name check.
    bool is_leaf = IsBuiltinScalar(named) || (type && type->kind == GqlTypeDef::Kind::kScalar) || is_enum;
    if (is_leaf) {
      if (f.has_selection_set) LeafWithSelections(f, def->type.ToString(), is_enum ? "enums" : "scalars");
      return;
    }
    if (!f.has_selection_set) {
      Add(Sprintf("Field must have selections (field '%s' returns %s but has no selections. Did you mean '%s { "
                  "... }'?)",
                  f.name, def->type.ToString(), f.name),
          f.loc, {{"code", "selectionMismatch"}, {"nodeName", Sprintf("field '%s'", f.name)}});
      return;
    }
    if (type != nullptr) Selections(*type, f.selections);
  }

  void LeafWithSelections(const GqlField& f, const std::string& type, std::string_view kind) {
    std::string names;
    // Lists the direct children only, as in "id, login"; deeper selections are not walked, since a
    // leaf has no type to check them against.
    for (const GqlField& s : f.selections) names += (names.empty() ? "" : ", ") + s.name;
    Add(Sprintf("Selections can't be made on %s (field '%s' returns %s but has selections [%s])", kind, f.name, type,
                names),
        f.loc, {{"code", "selectionMismatch"}, {"nodeName", Sprintf("field '%s'", f.name)}});
  }

  void Argument(const GqlFieldDef& field, const std::string& name, const GqlValue& value, GqlLocation loc) {
    const GqlInputValueDef* arg = nullptr;
    for (const GqlInputValueDef& a : field.args) {
      if (a.name == name) arg = &a;
    }
    if (arg == nullptr) {
      Add(Sprintf("Field '%s' doesn't accept argument '%s'", field.name, name), loc,
          {{"code", "argumentNotAccepted"}, {"name", field.name}, {"typeName", "Field"}, {"argumentName", name}});
      return;
    }
    if (!Fits(schema_, value, arg->type, false)) {
      Add(Sprintf("Argument '%s' on Field '%s' has an invalid value (%s). Expected type '%s'.", name, field.name,
                  value.ToString(), arg->type.ToString()),
          loc, {{"code", "argumentLiteralsIncompatible"}, {"typeName", "Field"}, {"argumentName", name}});
    }
    // Runs even when the literal did not fit, so that variables inside it still count as used and
    // have their declarations checked.
    VariableUses(value, arg->type, name);
  }

  // Checks every variable inside `value` against the type expected there.
  void VariableUses(const GqlValue& value, const GqlTypeRef& expected, const std::string& arg) {
    // When both sides are lists, each item is held against the element type. A bare variable in a
    // list position falls through with the list type still expected, so $id: ID! for [ID!] is a
    // type mismatch although a literal "x" would fit.
    if (value.kind == Kind::kList && expected.IsList()) {
      for (const GqlValue& item : value.list) VariableUses(item, *expected.elem, arg);
      return;
    }
    if (value.kind == Kind::kObject) {
      // Taking the named type also covers an object that stands for a one-item list. Members the
      // input type does not know are passed over, as Fits has already refused the value.
      const GqlTypeDef* def = schema_.Type(expected.NamedType());
      for (const auto& [name, member] : value.fields) {
        const GqlInputValueDef* input = def ? def->Input(name) : nullptr;
        if (input != nullptr) VariableUses(member, input->type, name);
      }
      return;
    }
    if (value.kind != Kind::kVariable) return;
    // Recorded before the declaration is looked up and whatever the outcome, so a variable with a
    // mismatched type is not reported as unused too.
    used_.insert(value.text);
    const GqlVariableDef* var = nullptr;
    for (const GqlVariableDef& v : op_.variables) {
      if (v.name == value.text) var = &v;
    }
    if (var == nullptr) {
      Add(Sprintf("Variable $%s is used by %s but not declared", value.text, by_), value.loc,
          {{"code", "variableNotDefined"}, {"variableName", value.text}});
      return;
    }
    std::string_view mismatch;
    if (!SameShape(var->type, expected)) {
      // Shape is tested first, so at most one mismatch is reported per use. $n: Int for number:
      // Int! gives "Nullability mismatch" with (Int / Int!), and $n: String! gives "Type
      // mismatch".
      mismatch = "Type mismatch";
    } else if (!NullabilityFits(var->type, expected, var->default_value.has_value())) {
      mismatch = "Nullability mismatch";
    }
    if (!mismatch.empty()) {
      Add(Sprintf("%s on variable $%s and argument %s (%s / %s)", mismatch, var->name, arg, var->type.ToString(),
                  expected.ToString()),
          value.loc,
          {{"code", "variableMismatch"},
           {"variableName", var->name},
           {"typeName", var->type.ToString()},
           {"argumentName", arg},
           {"errorMessage", std::string(mismatch)}});
    }
  }

  const GqlSchemaDocument& schema_;
  const GqlOperation& op_;
  std::string by_;
  // The operation's entry followed by the field names down to the current one; Add copies it into
  // each problem.
  std::vector<std::string> path_;
  std::set<std::string> used_;
  std::vector<GqlProblem> problems_;
};

}  // namespace

std::vector<GqlProblem> ValidateGqlOperation(const GqlSchemaDocument& schema, const GqlOperation& op) {
  return Validator(schema, op).Run();
}

bool GqlRuntimeValueFits(const GqlSchemaDocument& schema, const GqlValue& value, const GqlTypeRef& type) {
  return Fits(schema, value, type, true);
}

// Path, extensions and locations are left out when a problem has none, but the message is always
// written. With no problems the result is an object with an empty "errors" array.
std::string GqlProblemsAnswer(const std::vector<GqlProblem>& problems) {
  JsonBuilder b;
  b.BeginObject().Key("errors").BeginArray();
  for (const GqlProblem& p : problems) {
    b.BeginObject();
    if (!p.path.empty()) {
      b.Key("path").BeginArray();
      for (const std::string& segment : p.path) b.String(segment);
      b.EndArray();
    }
    if (!p.extensions.empty()) {
      b.Key("extensions").BeginObject();
      for (const auto& [k, v] : p.extensions) b.Key(k).String(v);
      b.EndObject();
    }
    if (p.loc.line > 0) {
      b.Key("locations").BeginArray().BeginObject().Key("line").Int(p.loc.line).Key("column").Int(p.loc.column);
      b.EndObject().EndArray();
    }
    b.Key("message").String(p.message).EndObject();
  }
  b.EndArray().EndObject();
  return b.Take();
}

}  // namespace nw::fake_github
