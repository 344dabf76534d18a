/*
 * Runs a GraphQL request against resolver objects and writes the answer as JSON text. ExecuteGql
 * parses the query, picks one operation, validates it and settles the variables, and a problem in
 * one of these steps ends the request before a resolver is called. The Executor then walks the
 * selections: Select asks an object for its fields, ResolveField prepares arguments and calls the
 * resolver, and Complete checks the result against the declared type, going back into Select for
 * nested objects. A null in a non-null place travels upwards as nullopt until a nullable type
 * absorbs it, while errors gather on the side.
 */
#include "fake_github/graphql_executor.h"

#include <set>
#include <utility>

#include "base/format.h"
#include "base/json_writer.h"
#include "fake_github/graphql_validator.h"

namespace nw::fake_github {

GqlOut GqlOut::String(std::string_view s) {
  GqlOut o;
  o.kind = Kind::kLeaf;
  // Leaves hold finished JSON, quoted and escaped here, because Complete copies them into the
  // answer unchanged.
  AppendJSONString(o.json, s);
  return o;
}

GqlOut GqlOut::Int(int64_t v) {
  GqlOut o;
  o.kind = Kind::kLeaf;
  o.json = std::to_string(v);
  return o;
}

GqlOut GqlOut::Bool(bool b) {
  GqlOut o;
  o.kind = Kind::kLeaf;
  o.json = b ? "true" : "false";
  return o;
}

GqlOut GqlOut::Object(std::shared_ptr<const GqlObject> obj) {
  GqlOut o;
  o.kind = Kind::kObject;
  o.object = std::move(obj);
  return o;
}

GqlOut GqlOut::List(std::vector<GqlOut> items) {
  GqlOut o;
  o.kind = Kind::kList;
  o.list = std::move(items);
  return o;
}

std::optional<std::string> ArgString(const GqlArgs& args, std::string_view name) {
  auto it = args.find(name);
  // A value of another kind reads as not given. Enum values have their own kind and give nullopt
  // here as well.
  if (it == args.end() || it->second.kind != GqlValue::Kind::kString) return std::nullopt;
  return it->second.text;
}

std::optional<int64_t> ArgInt(const GqlArgs& args, std::string_view name) {
  auto it = args.find(name);
  if (it == args.end() || it->second.kind != GqlValue::Kind::kInt) return std::nullopt;
  return it->second.int_value;
}

std::string GqlErrorAnswer(std::string_view message) {
  JsonBuilder b;
  b.BeginObject().Key("errors").BeginArray().BeginObject().Key("message").String(message).EndObject();
  b.EndArray().EndObject();
  return b.Take();
}

namespace {

using Variables = std::map<std::string, GqlValue, std::less<>>;

// Replaces variable references by their values; nullopt for a variable that
// has no value (an argument made only of it counts as not given).
std::optional<GqlValue> Substitute(const GqlValue& v, const Variables& vars) {
  switch (v.kind) {
    case GqlValue::Kind::kVariable: {
      auto it = vars.find(v.text);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    }
    case GqlValue::Kind::kList: {
      GqlValue out = v;
      // A variable without a value keeps its place in the list as a default-constructed value, so
      // the other items do not shift.
      for (GqlValue& item : out.list) item = Substitute(item, vars).value_or(GqlValue{});
      return out;
    }
    case GqlValue::Kind::kObject: {
      GqlValue out = v;
      out.fields.clear();
      for (const auto& [k, member] : v.fields) {
        // A member whose variable has no value is left out, which lets Coerce fill in the default
        // of that input field.
        if (auto s = Substitute(member, vars)) out.fields.emplace_back(k, std::move(*s));
      }
      return out;
    }
    default: return v;
  }
}

// Brings a checked value into the form resolvers read: IDs and big integers
// as text, enum values given as text as enum values, a single value for a
// list type as a one-element list, input-object defaults filled in.
GqlValue Coerce(const GqlSchemaDocument& schema, const GqlValue& v, const GqlTypeRef& type) {
  // Null is returned before the list check, so a null given for a list type stays null and is not
  // wrapped into a list.
  if (v.kind == GqlValue::Kind::kNull) return v;
  if (type.IsList()) {
    GqlValue out;
    out.kind = GqlValue::Kind::kList;
    if (v.kind != GqlValue::Kind::kList) {
      // The recursion wraps once per list level, so 5 given for a list of lists becomes [[5]].
      out.list.push_back(Coerce(schema, v, *type.elem));
    } else {
      for (const GqlValue& item : v.list) out.list.push_back(Coerce(schema, item, *type.elem));
    }
    return out;
  }
  GqlValue out = v;
  // A number 42 given for an ID becomes the text "42", which is the kind ArgString accepts.
  if ((type.name == "ID" || type.name == "BigInt") && v.kind == GqlValue::Kind::kInt) {
    out.kind = GqlValue::Kind::kString;
    out.text = std::to_string(v.int_value);
  }
  const GqlTypeDef* def = schema.Type(type.name);
  if (def && def->kind == GqlTypeDef::Kind::kEnum && v.kind == GqlValue::Kind::kString) {
    out.kind = GqlValue::Kind::kEnum;
  }
  if (def && def->kind == GqlTypeDef::Kind::kInputObject && v.kind == GqlValue::Kind::kObject) {
    out.fields.clear();
    // Walking the declared inputs puts the members in schema order. An input with neither a value
    // nor a default stays absent, so a resolver can tell that it was not given.
    for (const GqlInputValueDef& input : def->inputs) {
      if (const GqlValue* member = v.Member(input.name)) {
        out.fields.emplace_back(input.name, Coerce(schema, *member, input.type));
      } else if (input.default_value) {
        out.fields.emplace_back(input.name, Coerce(schema, *input.default_value, input.type));
      }
    }
  }
  return out;
}

class Executor {
 public:
  Executor(const GqlSchemaDocument& schema, Variables vars) : schema_(schema), vars_(std::move(vars)) {}

  // The JSON of `obj` with the selected fields, or nullopt when a non-null
  // field became null (the object itself then becomes null).
  std::optional<std::string> Select(const GqlObject& obj, const std::vector<GqlField>& selections,
                                    std::vector<std::string>& path) {
    const GqlTypeDef* type = schema_.Type(obj.type);
    JsonBuilder b;
    b.BeginObject();
    std::set<std::string> written;
    // Fields are resolved one after another in selection order, so the effects of several mutation
    // fields happen in the order they were written.
    for (const GqlField& field : selections) {
      const std::string& key = field.ResponseKey();
      if (!written.insert(key).second) continue;  // a repeated key is answered once
      b.Key(key);
      if (field.name == "__typename") {
        b.String(obj.type);
        continue;
      }
      const GqlFieldDef* def = type ? type->Field(field.name) : nullptr;
      if (def == nullptr) {
        // Validation makes this unreachable unless a resolver names a type
        // that lacks a field its interface declares.
        b.Null();
        continue;
      }
      // Path entries are stored as encoded JSON, keys quoted and list indexes bare, so AddError
      // can write something like ["nodes",0,"title"] without knowing which is which.
      path.push_back(Quoted(key));
      std::optional<std::string> value = ResolveField(obj, *def, field, path);
      // The entry is removed before the early return, so the shared path is also correct for the
      // caller when a null travels upwards.
      path.pop_back();
      // The half-built object is discarded and its remaining fields are not resolved.
      if (!value) return std::nullopt;
      b.Raw(*value);
    }
    b.EndObject();
    return b.Take();
  }

  std::string ErrorsJSON() const { return errors_; }
  bool HasErrors() const { return !errors_.empty(); }

 private:
  static std::string Quoted(std::string_view s) {
    std::string out;
    AppendJSONString(out, s);
    return out;
  }

  std::optional<std::string> ResolveField(const GqlObject& obj, const GqlFieldDef& def, const GqlField& field,
                                          std::vector<std::string>& path) {
    GqlArgs args;
    for (const GqlInputValueDef& arg_def : def.args) {
      std::optional<GqlValue> value;
      for (const auto& [name, given] : field.args) {
        if (name == arg_def.name) value = Substitute(given, vars_);
      }
      // The default applies when the argument is absent or its variable has no value. An explicit
      // null is a value, so it blocks the default, and the next check then leaves the argument
      // out.
      if (!value && arg_def.default_value) value = *arg_def.default_value;
      if (value && value->kind != GqlValue::Kind::kNull) {
        args.emplace(arg_def.name, Coerce(schema_, *value, arg_def.type));
      }
    }
    // The resolver gets the field's real name, while the response key, which may be an alias, is
    // used only for output and error paths.
    std::expected<GqlOut, GqlFieldError> out = obj.resolve(field.name, args);
    if (!out) {
      AddError(out.error().type, out.error().message, field.loc, path);
      // The failed field is completed as null, so the usual nullability rules decide how far it
      // spreads. The reported flag prevents a second error for the same null.
      return Complete(GqlOut::Null(), def.type, field, path, /*reported=*/true);
    }
    return Complete(*out, def.type, field, path, false);
  }

  // The JSON of a resolved value checked against its type; nullopt when a
  // null meets a non-null type.
  std::optional<std::string> Complete(const GqlOut& out, const GqlTypeRef& type, const GqlField& field,
                                      std::vector<std::string>& path, bool reported) {
    if (out.kind == GqlOut::Kind::kNull) {
      if (!type.non_null) return "null";
      if (!reported) {
        AddError("", Sprintf("Cannot return null for non-nullable field %s", field.name), field.loc, path);
      }
      return std::nullopt;
    }
    std::optional<std::string> json;
    if (type.IsList()) {
      JsonBuilder b;
      b.BeginArray();
      bool ok = true;
      // The first item that cannot be null but is ends the loop, since the list as a whole is lost
      // by then.
      for (size_t i = 0; i < out.list.size() && ok; ++i) {
        path.push_back(std::to_string(i));
        std::optional<std::string> item = Complete(out.list[i], *type.elem, field, path, false);
        path.pop_back();
        if (item)
          b.Raw(*item);
        else
          ok = false;
      }
      b.EndArray();
      if (ok) json = b.Take();
    } else if (out.kind == GqlOut::Kind::kObject) {
      json = Select(*out.object, field.selections, path);
    } else {
      json = out.json;
    }
    // A nullable type stops a null coming from below. For a list type [Item!], one null item makes
    // the whole list null; for [Item!]! the null moves on to the enclosing object. The error was
    // already recorded where the null arose, so none is added here.
    if (!json && !type.non_null) return "null";
    return json;
  }

  void AddError(std::string_view type, std::string_view message, GqlLocation loc,
                const std::vector<std::string>& path) {
    JsonBuilder b;
    b.BeginObject();
    if (!type.empty()) b.Key("type").String(type);
    b.Key("path").BeginArray();
    for (const std::string& p : path) b.Raw(p);
    b.EndArray();
    b.Key("locations").BeginArray().BeginObject().Key("line").Int(loc.line).Key("column").Int(loc.column);
    b.EndObject().EndArray().Key("message").String(message).EndObject();
    if (!errors_.empty()) errors_.push_back(',');
    errors_ += b.str();
  }

  // Held by reference, so the schema must outlive the executor.
  const GqlSchemaDocument& schema_;
  Variables vars_;
  std::string errors_;  // encoded error objects, comma-separated
};

}  // namespace

std::string ExecuteGql(const GqlSchemaDocument& schema, const GqlRequest& request, const GqlObject& query_root,
                       const GqlObject& mutation_root) {
  GqlResult<GqlDocument> doc = ParseGqlDocument(request.query);
  if (!doc) return GqlProblemsAnswer({{doc.error().message, doc.error().loc, {}, {}}});

  const GqlOperation* op = nullptr;
  for (const GqlOperation& candidate : doc->operations) {
    // Without a name the document must hold exactly one operation. With a name, the candidate's
    // name has to be equal to it.
    if (request.operation_name.empty() ? doc->operations.size() == 1 : candidate.name == request.operation_name) {
      op = &candidate;
    }
  }
  if (op == nullptr) {
    return GqlErrorAnswer(request.operation_name.empty() ? "An operation name is required"
                                                         : Sprintf("No operation named %q", request.operation_name));
  }
  if (op->kind == GqlOperation::Kind::kSubscription) {
    return GqlErrorAnswer("Schema is not configured for subscriptions");
  }

  // Validation has to precede execution, because Select and ResolveField look fields up in the
  // schema without reporting unknown ones.
  std::vector<GqlProblem> problems = ValidateGqlOperation(schema, *op);
  if (!problems.empty()) return GqlProblemsAnswer(problems);

  Variables vars;
  for (const GqlVariableDef& def : op->variables) {
    auto given = request.variables.find(def.name);
    // A variable sent as null is handled like a missing one: its default is used, a non-null type
    // is a problem, and otherwise it stays out of the map, where Substitute treats it as having no
    // value.
    if (given != request.variables.end() && given->second.kind != GqlValue::Kind::kNull) {
      if (!GqlRuntimeValueFits(schema, given->second, def.type)) {
        problems.push_back(
            {Sprintf("Variable $%s of type %s was provided invalid value", def.name, def.type.ToString()),
             def.loc,
             {},
             {}});
        // The loop goes on after a bad variable, so one answer lists the problems of all of them.
        continue;
      }
      vars.emplace(def.name, given->second);
    } else if (def.default_value) {
      vars.emplace(def.name, *def.default_value);
    } else if (def.type.non_null) {
      problems.push_back({Sprintf("Variable $%s of type %s was provided invalid value", def.name, def.type.ToString()),
                          def.loc,
                          {},
                          {}});
    }
  }
  if (!problems.empty()) return GqlProblemsAnswer(problems);

  Executor exec(schema, std::move(vars));
  std::vector<std::string> path;
  const GqlObject& root = op->kind == GqlOperation::Kind::kMutation ? mutation_root : query_root;
  std::optional<std::string> data = exec.Select(root, op->selections, path);
  // If a null reached the root, data is the literal null, and the errors that follow explain it.
  // With partial failures, data and errors appear side by side.
  std::string out = "{\"data\":" + data.value_or("null");
  if (exec.HasErrors()) out += ",\"errors\":[" + exec.ErrorsJSON() + "]";
  return out + "}";
}

}  // namespace nw::fake_github
