/*
 * Builds syntax trees from GraphQL text by recursive descent, and offers lookup and printing on
 * the resulting types. Two free functions each create a parser for one text and run either the
 * operation grammar or the schema grammar. Both share the reading of values, type references,
 * names and arguments, and work on a single token of lookahead that must be loaded before any rule
 * runs. Each rule starts at its own first token and leaves the first token after it as the current
 * one. The first error ends the whole parse, and no partial tree is returned.
 */
#include "fake_github/graphql_reader.h"

#include <charconv>

#include "base/format.h"
#include "fake_github/graphql_lexer.h"

namespace nw::fake_github {

namespace {

// Reads both document kinds; one instance reads one document.
class GqlParser {
 public:
  // The lexer keeps only a view, so the text must stay alive while parsing. The trees hold their
  // own strings and do not depend on it afterwards.
  explicit GqlParser(std::string_view text) : lexer_(text) {}

  GqlResult<GqlDocument> Document();
  GqlResult<GqlSchemaDocument> Schema();

 private:
  using Unit = GqlResult<bool>;  // success or an error, for the helpers below

  // Replaces the current token with the next one. On a lexer error tok_ keeps its old content, and
  // the error is passed up.
  Unit Advance() {
    auto t = lexer_.Next();
    if (!t) return std::unexpected(t.error());
    tok_ = std::move(*t);
    return true;
  }
  bool IsPunct(std::string_view p) const { return tok_.kind == GqlTok::kPunct && tok_.text == p; }
  bool IsName(std::string_view n) const { return tok_.kind == GqlTok::kName && tok_.text == n; }

  // Reports the current token as the culprit, so it must be called before advancing past it. The
  // result converts to any GqlResult, which lets every rule return it directly.
  std::unexpected<GqlError> Unexpected() const {
    if (tok_.kind == GqlTok::kEnd) return std::unexpected(GqlError{"Unexpected end of document", tok_.loc});
    std::string_view kind = "IDENTIFIER";
    static constexpr std::pair<std::string_view, std::string_view> kPunct[] = {
        {"{", "LCURLY"},   {"}", "RCURLY"}, {"(", "LPAREN"}, {")", "RPAREN"},    {"[", "LBRACKET"},
        {"]", "RBRACKET"}, {":", "COLON"},  {"!", "BANG"},   {"$", "VAR_SIGN"},  {"=", "EQUALS"},
        {"@", "DIR_SIGN"}, {"|", "PIPE"},   {"&", "AMP"},    {"...", "ELLIPSIS"}};
    if (tok_.kind == GqlTok::kPunct) {
      for (const auto& [p, name] : kPunct) {
        if (p == tok_.text) kind = name;
      }
    }
    if (tok_.kind == GqlTok::kInt) kind = "INT";
    if (tok_.kind == GqlTok::kFloat) kind = "FLOAT";
    if (tok_.kind == GqlTok::kString) kind = "STRING";
    return std::unexpected(GqlError{
        Sprintf("Parse error on %q (%s) at [%d, %d]", tok_.text, kind, tok_.loc.line, tok_.loc.column), tok_.loc});
  }
  std::unexpected<GqlError> Unsupported(std::string_view what) const {
    return std::unexpected(GqlError{Sprintf("%s are not supported by this server", what), tok_.loc});
  }

  Unit Expect(std::string_view p) {
    if (!IsPunct(p)) return Unexpected();
    return Advance();
  }
  // GraphQL keywords are plain names to the lexer, so fields or arguments called "type" or "query"
  // are accepted. The text is copied first because Advance() overwrites tok_.
  GqlResult<std::string> Name() {
    if (tok_.kind != GqlTok::kName) return Unexpected();
    std::string n = tok_.text;
    if (auto a = Advance(); !a) return std::unexpected(a.error());
    return n;
  }

  GqlResult<GqlValue> Value(bool is_const);
  GqlResult<GqlTypeRef> TypeRef();
  GqlResult<GqlOperation> Operation();
  Unit SelectionSet(std::vector<GqlField>& out);
  GqlResult<GqlField> Field();
  Unit Arguments(std::vector<std::pair<std::string, GqlValue>>& out, bool is_const);
  Unit SkipDirectives();
  Unit SkipDescription();
  GqlResult<GqlInputValueDef> InputValueDef();
  Unit InputValueDefs(std::string_view open, std::string_view close, std::vector<GqlInputValueDef>& out);
  Unit NameList(std::string_view sep, std::vector<std::string>& out);
  GqlResult<GqlTypeDef> TypeDef(GqlTypeDef::Kind kind);

  GqlLexer lexer_;
  // The token under examination: already taken from the lexer, not yet consumed by a rule.
  GqlToken tok_;
};

// Returns from the enclosing function when the step fails, passing on only the error so that the
// result types may differ. The do/while makes it a single statement, usable in an if without
// braces.
#define GQL_TRY(expr)                                              \
  do {                                                             \
    if (auto _r = (expr); !_r) return std::unexpected(_r.error()); \
  } while (0)

// `is_const` is passed down through lists and objects, so a variable nested deep inside a default
// value is refused as well.
GqlResult<GqlValue> GqlParser::Value(bool is_const) {
  GqlValue v;
  v.loc = tok_.loc;
  // In a constant context "$" is not taken here and reaches the default case of the switch, which
  // reports it as unexpected.
  if (IsPunct("$") && !is_const) {
    GQL_TRY(Advance());
    auto name = Name();
    if (!name) return std::unexpected(name.error());
    v.kind = GqlValue::Kind::kVariable;
    v.text = *name;
    return v;
  }
  if (IsPunct("[")) {
    GQL_TRY(Advance());
    v.kind = GqlValue::Kind::kList;
    // The lexer drops commas, so items simply follow one another, and [1, 2] reads the same as [1
    // 2]. An empty list is allowed.
    while (!IsPunct("]")) {
      auto item = Value(is_const);
      if (!item) return item;
      v.list.push_back(std::move(*item));
    }
    GQL_TRY(Advance());
    return v;
  }
  if (IsPunct("{")) {
    GQL_TRY(Advance());
    v.kind = GqlValue::Kind::kObject;
    while (!IsPunct("}")) {
      auto name = Name();
      if (!name) return std::unexpected(name.error());
      GQL_TRY(Expect(":"));
      auto member = Value(is_const);
      if (!member) return member;
      // Order and duplicates are kept; Member() finds the first of several members with the same
      // name.
      v.fields.emplace_back(std::move(*name), std::move(*member));
    }
    GQL_TRY(Advance());
    return v;
  }
  v.text = tok_.text;
  switch (tok_.kind) {
    case GqlTok::kInt: {
      v.kind = GqlValue::Kind::kInt;
      // When the number is out of range, from_chars leaves int_value at 0, so int_overflow must be
      // consulted before int_value is used. The spelling stays in text either way.
      auto [end, ec] = std::from_chars(v.text.data(), v.text.data() + v.text.size(), v.int_value);
      v.int_overflow = ec != std::errc();
      break;
    }
    case GqlTok::kFloat: v.kind = GqlValue::Kind::kFloat; break;
    case GqlTok::kString: v.kind = GqlValue::Kind::kString; break;
    case GqlTok::kName:
      if (v.text == "true" || v.text == "false") {
        v.kind = GqlValue::Kind::kBool;
        v.bool_value = v.text == "true";
      } else {
        // Any bare word other than true, false and null is an enum value; whether the enum has it
        // is not checked here.
        v.kind = v.text == "null" ? GqlValue::Kind::kNull : GqlValue::Kind::kEnum;
      }
      break;
    // Reached for a punctuator that starts no value and for the end of the document.
    default: return Unexpected();
  }
  GQL_TRY(Advance());
  return v;
}

// For "[Int!]!" the inner call reads Int and its "!", so the element is non-null; the "!" after
// the bracket then marks the list itself.
GqlResult<GqlTypeRef> GqlParser::TypeRef() {
  GqlTypeRef t;
  if (IsPunct("[")) {
    GQL_TRY(Advance());
    auto elem = TypeRef();
    if (!elem) return elem;
    t.elem = std::make_shared<const GqlTypeRef>(std::move(*elem));
    GQL_TRY(Expect("]"));
  } else {
    auto name = Name();
    if (!name) return std::unexpected(name.error());
    t.name = *name;
  }
  if (IsPunct("!")) {
    t.non_null = true;
    GQL_TRY(Advance());
  }
  return t;
}

// No parenthesis means no arguments, which is fine. Since the loop body runs before the test, "()"
// is an error: a name must follow the opening parenthesis. Repeated names are all kept in order.
GqlParser::Unit GqlParser::Arguments(std::vector<std::pair<std::string, GqlValue>>& out, bool is_const) {
  if (!IsPunct("(")) return true;
  GQL_TRY(Advance());
  do {
    auto name = Name();
    if (!name) return std::unexpected(name.error());
    GQL_TRY(Expect(":"));
    auto value = Value(is_const);
    if (!value) return std::unexpected(value.error());
    out.emplace_back(std::move(*name), std::move(*value));
  } while (!IsPunct(")"));
  return Advance();
}

GqlResult<GqlField> GqlParser::Field() {
  GqlField f;
  f.loc = tok_.loc;
  auto name = Name();
  if (!name) return std::unexpected(name.error());
  // Only the token after the first name tells whether that name was an alias. In "a: b" the alias
  // is a and the name is b.
  if (IsPunct(":")) {
    GQL_TRY(Advance());
    auto real = Name();
    if (!real) return std::unexpected(real.error());
    f.alias = std::move(*name);
    f.name = std::move(*real);
  } else {
    f.name = std::move(*name);
  }
  GQL_TRY(Arguments(f.args, false));
  if (IsPunct("@")) return Unsupported("Directives");
  if (IsPunct("{")) {
    // Recorded apart from the selections so that a later check can tell whether braces were
    // written at all.
    f.has_selection_set = true;
    GQL_TRY(SelectionSet(f.selections));
  }
  return f;
}

// At least one field is needed: "{}" fails in Field() because "}" is not a name.
GqlParser::Unit GqlParser::SelectionSet(std::vector<GqlField>& out) {
  GQL_TRY(Expect("{"));
  do {
    if (IsPunct("...")) return Unsupported("Fragments");
    auto f = Field();
    if (!f) return std::unexpected(f.error());
    out.push_back(std::move(*f));
  } while (!IsPunct("}"));
  return Advance();
}

GqlResult<GqlOperation> GqlParser::Operation() {
  GqlOperation op;
  op.loc = tok_.loc;
  // A document may start directly with "{", which is an anonymous query without variables; the
  // defaults of GqlOperation already describe that.
  if (!IsPunct("{")) {
    if (IsName("mutation"))
      op.kind = GqlOperation::Kind::kMutation;
    else if (IsName("subscription"))
      op.kind = GqlOperation::Kind::kSubscription;
    else if (!IsName("query"))
      return IsName("fragment") ? Unsupported("Fragments") : Unexpected();
    GQL_TRY(Advance());
    // The operation name is optional, and "(", "@" or "{" may follow the keyword directly.
    if (tok_.kind == GqlTok::kName) {
      auto name = Name();
      if (!name) return std::unexpected(name.error());
      op.name = std::move(*name);
    }
    if (IsPunct("(")) {
      GQL_TRY(Advance());
      // As with arguments, an empty pair of parentheses is refused, here by the Expect of "$".
      do {
        GqlVariableDef var;
        var.loc = tok_.loc;
        GQL_TRY(Expect("$"));
        auto name = Name();
        if (!name) return std::unexpected(name.error());
        var.name = *name;
        GQL_TRY(Expect(":"));
        auto type = TypeRef();
        if (!type) return std::unexpected(type.error());
        var.type = std::move(*type);
        if (IsPunct("=")) {
          GQL_TRY(Advance());
          // Defaults are constant, so one variable cannot refer to another.
          auto def = Value(true);
          if (!def) return std::unexpected(def.error());
          var.default_value = std::move(*def);
        }
        op.variables.push_back(std::move(var));
      } while (!IsPunct(")"));
      GQL_TRY(Advance());
    }
    if (IsPunct("@")) return Unsupported("Directives");
  }
  GQL_TRY(SelectionSet(op.selections));
  return op;
}

// Loads the first token, which all the rules rely on. An empty document, or one with just
// comments, is an error, so a successful result has at least one operation. Duplicate operation
// names are not checked here.
GqlResult<GqlDocument> GqlParser::Document() {
  GQL_TRY(Advance());
  GqlDocument doc;
  if (tok_.kind == GqlTok::kEnd) return std::unexpected(GqlError{"Unexpected end of document", tok_.loc});
  while (tok_.kind != GqlTok::kEnd) {
    auto op = Operation();
    if (!op) return std::unexpected(op.error());
    doc.operations.push_back(std::move(*op));
  }
  return doc;
}

// Schema directives are parsed in full, arguments included, because that is how their end is
// found; the results are then dropped.
GqlParser::Unit GqlParser::SkipDirectives() {
  while (IsPunct("@")) {
    GQL_TRY(Advance());
    GQL_TRY(Name());
    std::vector<std::pair<std::string, GqlValue>> ignored;
    GQL_TRY(Arguments(ignored, true));
  }
  return true;
}

// Quoted and block strings both arrive as kString, so one test covers both forms of description.
GqlParser::Unit GqlParser::SkipDescription() {
  if (tok_.kind == GqlTok::kString) return Advance();
  return true;
}

// Reads one "name: Type = default" entry, used both for field arguments and for the fields of
// input types.
GqlResult<GqlInputValueDef> GqlParser::InputValueDef() {
  GQL_TRY(SkipDescription());
  GqlInputValueDef def;
  auto name = Name();
  if (!name) return std::unexpected(name.error());
  def.name = std::move(*name);
  GQL_TRY(Expect(":"));
  auto type = TypeRef();
  if (!type) return std::unexpected(type.error());
  def.type = std::move(*type);
  if (IsPunct("=")) {
    GQL_TRY(Advance());
    auto value = Value(true);
    if (!value) return std::unexpected(value.error());
    def.default_value = std::move(*value);
  }
  GQL_TRY(SkipDirectives());
  return def;
}

// The brackets are parameters because arguments stand in "(" and ")" but input fields in "{" and
// "}". A missing list leaves `out` untouched, and an empty one is accepted, unlike in operations.
GqlParser::Unit GqlParser::InputValueDefs(std::string_view open, std::string_view close,
                                          std::vector<GqlInputValueDef>& out) {
  if (!IsPunct(open)) return true;
  GQL_TRY(Advance());
  while (!IsPunct(close)) {
    auto def = InputValueDef();
    if (!def) return std::unexpected(def.error());
    out.push_back(std::move(*def));
  }
  return Advance();
}

GqlParser::Unit GqlParser::NameList(std::string_view sep, std::vector<std::string>& out) {
  // A separator is allowed before the first name, as in schemas that put each union member on its
  // own line after "|".
  if (IsPunct(sep)) GQL_TRY(Advance());
  while (true) {
    auto name = Name();
    if (!name) return std::unexpected(name.error());
    out.push_back(std::move(*name));
    if (!IsPunct(sep)) return true;
    GQL_TRY(Advance());
  }
}

GqlResult<GqlTypeDef> GqlParser::TypeDef(GqlTypeDef::Kind kind) {
  GqlTypeDef def;
  def.kind = kind;
  auto name = Name();
  if (!name) return std::unexpected(name.error());
  def.name = std::move(*name);
  using Kind = GqlTypeDef::Kind;
  // "implements" is a keyword only at this place and for these two kinds; elsewhere it is an
  // ordinary name.
  if ((kind == Kind::kObject || kind == Kind::kInterface) && IsName("implements")) {
    GQL_TRY(Advance());
    GQL_TRY(NameList("&", def.interfaces));
  }
  GQL_TRY(SkipDirectives());
  // Union members go into `values`, the same vector that holds the names of an enum.
  if (kind == Kind::kUnion && IsPunct("=")) {
    GQL_TRY(Advance());
    GQL_TRY(NameList("|", def.values));
  }
  if (kind == Kind::kInputObject) GQL_TRY(InputValueDefs("{", "}", def.inputs));
  // The body is optional, so "type A" alone gives a definition without fields. For a scalar or
  // union a "{" is left unread, and Schema() then reports it as unexpected.
  if ((kind == Kind::kObject || kind == Kind::kInterface || kind == Kind::kEnum) && IsPunct("{")) {
    GQL_TRY(Advance());
    while (!IsPunct("}")) {
      GQL_TRY(SkipDescription());
      auto member = Name();
      if (!member) return std::unexpected(member.error());
      // An enum member is only a name, whereas a field goes on with optional arguments, a colon
      // and its type. Directives may follow either, so they are skipped after the branch.
      if (kind == Kind::kEnum) {
        def.values.push_back(std::move(*member));
      } else {
        GqlFieldDef field;
        field.name = std::move(*member);
        GQL_TRY(InputValueDefs("(", ")", field.args));
        GQL_TRY(Expect(":"));
        auto type = TypeRef();
        if (!type) return std::unexpected(type.error());
        field.type = std::move(*type);
        def.fields.push_back(std::move(field));
      }
      GQL_TRY(SkipDirectives());
    }
    GQL_TRY(Advance());
  }
  return def;
}

// Reads definitions until the end of the text, in any order. References between types remain
// names, so a type may be used before it is defined; neither missing nor duplicate types are
// reported here.
GqlResult<GqlSchemaDocument> GqlParser::Schema() {
  GQL_TRY(Advance());
  GqlSchemaDocument doc;
  using Kind = GqlTypeDef::Kind;
  static constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"scalar", Kind::kScalar}, {"type", Kind::kObject}, {"interface", Kind::kInterface},
      {"union", Kind::kUnion},   {"enum", Kind::kEnum},   {"input", Kind::kInputObject}};
  while (tok_.kind != GqlTok::kEnd) {
    GQL_TRY(SkipDescription());
    // The root type names are checked for syntax and dropped.
    if (IsName("schema")) {
      GQL_TRY(Advance());
      GQL_TRY(SkipDirectives());
      GQL_TRY(Expect("{"));
      while (!IsPunct("}")) {
        GQL_TRY(Name());
        GQL_TRY(Expect(":"));
        GQL_TRY(Name());
      }
      GQL_TRY(Advance());
      continue;
    }
    if (IsName("directive")) {
      // A directive definition is parsed just to find where it ends. Its locations form a "|" list
      // like union members, so NameList() serves for both.
      GQL_TRY(Advance());
      GQL_TRY(Expect("@"));
      GQL_TRY(Name());
      std::vector<GqlInputValueDef> ignored;
      GQL_TRY(InputValueDefs("(", ")", ignored));
      if (IsName("repeatable")) GQL_TRY(Advance());
      if (!IsName("on")) return Unexpected();
      GQL_TRY(Advance());
      std::vector<std::string> locations;
      GQL_TRY(NameList("|", locations));
      continue;
    }
    const Kind* kind = nullptr;
    for (const auto& [word, k] : kKinds) {
      // Points into the static table, so it stays valid after the loop; null means the word starts
      // no known definition.
      if (IsName(word)) kind = &k;
    }
    if (kind == nullptr) return Unexpected();
    GQL_TRY(Advance());
    auto def = TypeDef(*kind);
    if (!def) return std::unexpected(def.error());
    doc.types.push_back(std::move(*def));
  }
  return doc;
}

#undef GQL_TRY

}  // namespace

GqlResult<GqlDocument> ParseGqlDocument(std::string_view text) { return GqlParser(text).Document(); }

GqlResult<GqlSchemaDocument> ParseGqlSchema(std::string_view text) { return GqlParser(text).Schema(); }

// Returns the first match. The pointer leads into this value's own vector, so it is good only
// while the value lives and its fields are not changed.
const GqlValue* GqlValue::Member(std::string_view name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return &v;
  }
  return nullptr;
}

// Numbers are printed from text, so they appear exactly as written, even those that overflowed.
// Lists and objects recurse into their elements.
std::string GqlValue::ToString() const {
  switch (kind) {
    case Kind::kNull: return "null";
    case Kind::kInt:
    case Kind::kFloat:
    case Kind::kEnum: return text;
    case Kind::kBool: return bool_value ? "true" : "false";
    case Kind::kString: return Quote(text);
    case Kind::kVariable: return "$" + text;
    case Kind::kList: {
      std::string out = "[";
      for (size_t i = 0; i < list.size(); ++i) out += (i ? ", " : "") + list[i].ToString();
      return out + "]";
    }
    case Kind::kObject: {
      std::string out = "{";
      for (size_t i = 0; i < fields.size(); ++i) {
        out += (i ? ", " : "") + fields[i].name + ": " + fields[i].value.ToString();
      }
      return out + "}";
    }
  }
  return "";
}

// Builds from the inside out: a non-null list of non-null Int gives "Int!", then "[Int!]", then
// "[Int!]!".
std::string GqlTypeRef::ToString() const {
  std::string out = elem ? "[" + elem->ToString() + "]" : name;
  return non_null ? out + "!" : out;
}

// A linear search in declaration order, as in the two lookups below. The result points into the
// definition and must not outlive it.
const GqlFieldDef* GqlTypeDef::Field(std::string_view field) const {
  for (const GqlFieldDef& f : fields) {
    if (f.name == field) return &f;
  }
  return nullptr;
}

const GqlInputValueDef* GqlTypeDef::Input(std::string_view input) const {
  for (const GqlInputValueDef& i : inputs) {
    if (i.name == input) return &i;
  }
  return nullptr;
}

// The first definition of a name wins. Null is the normal answer for an undefined type, so callers
// must test for it.
const GqlTypeDef* GqlSchemaDocument::Type(std::string_view name) const {
  for (const GqlTypeDef& t : types) {
    if (t.name == name) return &t;
  }
  return nullptr;
}

}  // namespace nw::fake_github
