/*
 * Parses a schema and one operation with the same lexer, then walks the operation's selections
 * against the schema's types and collects every mismatch as a line of text. The schema becomes a
 * map from type name to definition, the operation a tree of selections with their argument values.
 * Type references stay strings throughout, so the checks on nullability and lists work by
 * stripping "!" and brackets. A syntax error in either text ends the run with that one problem,
 * while the checks of a parsed operation go on past a mismatch. Variables are marked as used
 * during the walk, so unused ones can be told only after it.
 */
#include "github/graphql_schema_check.h"

#include <map>
#include <memory>
#include <optional>
#include <set>

namespace nw::github::testing {
namespace {

// ---------------------------------------------------------------------------
// Lexer: names, punctuators, strings and numbers; blanks, commas and comments
// are skipped as GraphQL says.

enum class Tok { kName, kPunct, kString, kInt, kFloat, kEnd };

// A token owns its text, so it stays valid after the lexer moves on. For strings the text is the
// content without the quotes.
struct Token {
  Tok kind = Tok::kEnd;
  std::string text;
  int line = 1;
};

// A lexer with one token of lookahead: cur_ is the token not yet taken, and src_ lies beyond it.
// It only views the source, which must outlive it.
class Lexer {
 public:
  // Reads the first token at once, so Peek() is meaningful before any Take().
  explicit Lexer(std::string_view src) : src_(src) { Advance(); }

  const Token& Peek() const { return cur_; }
  bool IsPunct(std::string_view p) const { return cur_.kind == Tok::kPunct && cur_.text == p; }
  bool IsName(std::string_view n) const { return cur_.kind == Tok::kName && cur_.text == n; }

  // The copy is made first because Advance() overwrites cur_. At the end of the text this keeps
  // returning kEnd.
  Token Take() {
    Token t = cur_;
    Advance();
    return t;
  }
  // Whether the list that `closer` ends goes on (false at its end, at the end
  // of the text and after an error).
  bool Before(std::string_view closer) const { return cur_.kind != Tok::kEnd && !IsPunct(closer); }
  // On a mismatch nothing is consumed, but Fail() has put the lexer at its end, so callers can go
  // on without testing a result.
  void Expect(std::string_view p) {
    if (!IsPunct(p)) {
      Fail("expected '" + std::string(p) + "'");
      return;
    }
    Advance();
  }
  // Returns "" after an error, so parsers may briefly build entries with empty names; these count
  // for nothing because the error is reported instead.
  std::string ExpectName() {
    if (cur_.kind != Tok::kName) {
      Fail("expected a name");
      return "";
    }
    return Take().text;
  }
  // Records the first error; from then on the lexer only yields the end, so
  // every parsing loop stops.
  void Fail(const std::string& what) {
    // Takes the line from the current token, where it starts, rather than from line_, which may
    // already have moved past it.
    FailWith("line " + std::to_string(cur_.line) + ": " + what + ", found '" + cur_.text + "'");
  }
  const std::string& error() const { return error_; }

 private:
  void FailWith(std::string message) {
    // Later failures are mere consequences of the first one, so the first message is kept.
    if (error_.empty()) error_ = std::move(message);
    pos_ = src_.size();
    cur_ = Token{.kind = Tok::kEnd, .text = "", .line = line_};
  }

  void Advance() {
    // Keeps the kEnd token that FailWith() left in place, whatever the parsers still try to take.
    if (!error_.empty()) return;
    // Goes round again after each comment, since more blanks or another comment may follow it.
    for (;;) {
      while (pos_ < src_.size() && (src_[pos_] == ' ' || src_[pos_] == '\t' || src_[pos_] == '\n' ||
                                    src_[pos_] == '\r' || src_[pos_] == ',')) {
        if (src_[pos_] == '\n') ++line_;
        ++pos_;
      }
      // Stops in front of the line break, which the blank loop then consumes and counts in line_.
      if (pos_ < src_.size() && src_[pos_] == '#') {
        while (pos_ < src_.size() && src_[pos_] != '\n') ++pos_;
        continue;
      }
      break;
    }
    // Set before the token is read, so a block string that spans lines carries the line it opens
    // on. It also serves as the result when no text is left.
    cur_ = Token{.kind = Tok::kEnd, .text = "", .line = line_};
    if (pos_ >= src_.size()) return;
    const char c = src_[pos_];
    // Digits are allowed from the second character on, so "v2" is one name while "2" starts a
    // number.
    auto isNameChar = [](char ch, bool first) {
      return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_' || (!first && ch >= '0' && ch <= '9');
    };
    if (isNameChar(c, true)) {
      size_t start = pos_;
      while (pos_ < src_.size() && isNameChar(src_[pos_], false)) ++pos_;
      cur_.kind = Tok::kName;
      cur_.text = std::string(src_.substr(start, pos_ - start));
    } else if (c == '-' || (c >= '0' && c <= '9')) {
      size_t start = pos_++;
      // A point or an exponent makes the number a float: "12" is kInt, "1.5" is kFloat.
      // CheckValue() relies on this to refuse "1.5" for an Int.
      bool fraction = false;
      while (pos_ < src_.size() && ((src_[pos_] >= '0' && src_[pos_] <= '9') || src_[pos_] == '.' ||
                                    src_[pos_] == 'e' || src_[pos_] == 'E')) {
        fraction = fraction || src_[pos_] == '.' || src_[pos_] == 'e' || src_[pos_] == 'E';
        ++pos_;
      }
      cur_.kind = fraction ? Tok::kFloat : Tok::kInt;
      cur_.text = std::string(src_.substr(start, pos_ - start));
    } else if (src_.substr(pos_, 3) == "\"\"\"") {
      // This branch has to come before the one for plain strings, because a block string starts
      // with the same quote character.
      size_t end = src_.find("\"\"\"", pos_ + 3);
      if (end == std::string_view::npos) return FailWith("unterminated block string");
      // The line breaks inside are passed over in one jump, so they are counted here to keep later
      // error lines right.
      for (size_t i = pos_; i < end; ++i) line_ += src_[i] == '\n';
      cur_.kind = Tok::kString;
      cur_.text = std::string(src_.substr(pos_ + 3, end - pos_ - 3));
      pos_ = end + 3;
    } else if (c == '"') {
      std::string text;
      ++pos_;
      while (pos_ < src_.size() && src_[pos_] != '"') {
        if (src_[pos_] == '\n') return FailWith("line break in a string");
        // Steps over the backslash so that an escaped quote is taken as text and does not end the
        // string.
        if (src_[pos_] == '\\') ++pos_;
        // The bound is tested again because the backslash may have been the last character of the
        // source.
        if (pos_ < src_.size()) text.push_back(src_[pos_++]);
      }
      if (pos_ >= src_.size()) return FailWith("unterminated string");
      ++pos_;
      cur_.kind = Tok::kString;
      cur_.text = std::move(text);
    } else if (std::string_view("!$()[]{}:=@|&").find(c) != std::string_view::npos) {
      // Each punctuator is one character, so callers compare it with a one-character string.
      cur_.kind = Tok::kPunct;
      cur_.text = std::string(1, c);
      ++pos_;
    } else {
      FailWith("line " + std::to_string(line_) + ": unexpected character '" + std::string(1, c) + "'");
    }
  }

  std::string_view src_;
  size_t pos_ = 0;
  int line_ = 1;
  Token cur_;
  std::string error_;
};

// Types are kept in their written form ("[String!]!").
std::string ParseTypeRef(Lexer& lx) {
  // Rebuilds the type without blanks, which lets Compatible() compare types as text. For
  // "[String!]!" the inner call returns "String!", the brackets make "[String!]", and the last "!"
  // is added at the end.
  std::string t;
  if (lx.IsPunct("[")) {
    lx.Take();
    t = "[" + ParseTypeRef(lx) + "]";
    lx.Expect("]");
  } else {
    t = lx.ExpectName();
  }
  if (lx.IsPunct("!")) {
    lx.Take();
    t += "!";
  }
  return t;
}

// These helpers look only at the outermost layer of a written type. Those returning a view point
// into the argument's text, which must stay alive.
bool NonNull(std::string_view t) { return t.ends_with('!'); }
std::string_view Nullable(std::string_view t) { return NonNull(t) ? t.substr(0, t.size() - 1) : t; }
bool IsList(std::string_view t) { return Nullable(t).starts_with('['); }
// Only valid when IsList(t) holds, as it cuts off the first and last character unseen.
// "[String!]!" becomes "[String!]" and then "String!", so the item keeps its own "!".
std::string_view ItemType(std::string_view t) {
  std::string_view n = Nullable(t);
  return n.substr(1, n.size() - 2);
}
// Peels list layers until a plain name is left: "[[ID!]]!" gives "[ID!]", then "ID!", then "ID".
// The result is the key for looking the type up in the schema.
std::string NamedType(std::string_view t) {
  while (IsList(t)) t = ItemType(t);
  return std::string(Nullable(t));
}

// ---------------------------------------------------------------------------
// Values (literals in documents, defaults in the schema).

struct Value {
  enum class Kind { kVar, kInt, kFloat, kString, kBool, kNull, kEnum, kList, kObject } kind;
  // Holds the variable's name without "$", or the literal as lexed; it stays empty for lists and
  // objects, whose content is in items and members.
  std::string text;
  std::vector<Value> items;
  std::map<std::string, Value> members;
};

// Chooses the kind by the first token and calls itself for list items and object members. After an
// error it returns whatever it has, and the caller's loop ends through Before().
Value ParseValue(Lexer& lx) {
  Value v{.kind = Value::Kind::kNull, .text = "", .items = {}, .members = {}};
  // Refers to the lexer's current token, so it changes with Take(); the branches below read t.kind
  // before taking the token.
  const Token& t = lx.Peek();
  if (lx.IsPunct("$")) {
    lx.Take();
    v.kind = Value::Kind::kVar;
    v.text = lx.ExpectName();
  } else if (lx.IsPunct("[")) {
    lx.Take();
    v.kind = Value::Kind::kList;
    while (lx.Before("]")) v.items.push_back(ParseValue(lx));
    lx.Expect("]");
  } else if (lx.IsPunct("{")) {
    lx.Take();
    v.kind = Value::Kind::kObject;
    while (lx.Before("}")) {
      std::string name = lx.ExpectName();
      lx.Expect(":");
      // emplace() leaves an existing member alone and reports false, which turns a repeated name
      // into an error.
      if (!v.members.emplace(name, ParseValue(lx)).second) lx.Fail("repeated member " + name);
    }
    lx.Expect("}");
  } else if (t.kind == Tok::kInt || t.kind == Tok::kFloat || t.kind == Tok::kString) {
    v.kind = t.kind == Tok::kInt     ? Value::Kind::kInt
             : t.kind == Tok::kFloat ? Value::Kind::kFloat
                                     : Value::Kind::kString;
    v.text = lx.Take().text;
  } else if (t.kind == Tok::kName) {
    v.text = lx.Take().text;
    // The lexer sees true, false and null as ordinary names, so they are told apart from enum
    // values here.
    v.kind = v.text == "true" || v.text == "false" ? Value::Kind::kBool
             : v.text == "null"                    ? Value::Kind::kNull
                                                   : Value::Kind::kEnum;
  } else {
    lx.Fail("expected a value");
  }
  return v;
}

// Directives are parsed for their form only. Their names and arguments are dropped and not
// compared with the schema.
void SkipDirectives(Lexer& lx) {
  while (lx.IsPunct("@")) {
    lx.Take();
    lx.ExpectName();
    if (lx.IsPunct("(")) {
      lx.Take();
      while (lx.Before(")")) {
        lx.ExpectName();
        lx.Expect(":");
        ParseValue(lx);
      }
      lx.Expect(")");
    }
  }
}

// ---------------------------------------------------------------------------
// Schema.

struct InputValue {
  std::string type;
  // The default itself is parsed but not kept, since the checks only need to know whether the
  // place may be left out.
  bool hasDefault = false;
};

// The type is in written form, and the arguments are keyed by name for the lookups in both
// directions in CheckArguments().
struct FieldDef {
  std::string type;
  std::map<std::string, InputValue> args;
};

enum class TypeKind { kObject, kInterface, kUnion, kInput, kScalar, kEnum };

// Which map is filled depends on kind. Enum values, union members and implemented interfaces are
// parsed but not stored, so nothing later can look them up.
struct TypeDef {
  TypeKind kind = TypeKind::kObject;
  std::map<std::string, FieldDef> fields;     // object, interface
  std::map<std::string, InputValue> members;  // input
};

using Schema = std::map<std::string, TypeDef>;

// Shared by field arguments and input object members, which have the same form: name, type,
// optional default, directives. The name comes back through the parameter because it is the
// caller's map key.
InputValue ParseInputValueDef(Lexer& lx, std::string& name) {
  name = lx.ExpectName();
  lx.Expect(":");
  InputValue iv{.type = ParseTypeRef(lx), .hasDefault = false};
  if (lx.IsPunct("=")) {
    lx.Take();
    ParseValue(lx);
    iv.hasDefault = true;
  }
  SkipDirectives(lx);
  return iv;
}

// The schema in `text`; `error` is set when it does not parse.
Schema ParseSchema(std::string_view text, std::string& error) {
  Schema s;
  // GraphQL's own scalars are not declared in a schema text, so they are entered first; without
  // them every String or Int field would be reported as an unknown type.
  for (const char* builtin : {"String", "Int", "Float", "Boolean", "ID"}) {
    s[builtin].kind = TypeKind::kScalar;
  }
  Lexer lx(text);
  while (lx.Peek().kind != Tok::kEnd) {
    std::string keyword = lx.ExpectName();
    std::string name = lx.ExpectName();
    // The entry is made before the keyword is examined and also after a syntax error, so the
    // returned schema is usable only when error is empty.
    TypeDef& def = s[name];
    if (keyword == "scalar") {
      def.kind = TypeKind::kScalar;
      SkipDirectives(lx);
    } else if (keyword == "type" || keyword == "interface") {
      def.kind = keyword == "type" ? TypeKind::kObject : TypeKind::kInterface;
      if (lx.IsName("implements")) {
        lx.Take();
        // The "&" in front of the first interface is optional in GraphQL. The names are dropped
        // because a type lists the fields of its interfaces itself.
        if (lx.IsPunct("&")) lx.Take();
        lx.ExpectName();
        while (lx.IsPunct("&")) {
          lx.Take();
          lx.ExpectName();
        }
      }
      SkipDirectives(lx);
      lx.Expect("{");
      while (lx.Before("}")) {
        std::string fname = lx.ExpectName();
        FieldDef f;
        if (lx.IsPunct("(")) {
          lx.Take();
          while (lx.Before(")")) {
            std::string aname;
            InputValue iv = ParseInputValueDef(lx, aname);
            f.args[aname] = iv;
          }
          lx.Expect(")");
        }
        lx.Expect(":");
        f.type = ParseTypeRef(lx);
        SkipDirectives(lx);
        def.fields[fname] = std::move(f);
      }
      lx.Expect("}");
    } else if (keyword == "input") {
      def.kind = TypeKind::kInput;
      SkipDirectives(lx);
      lx.Expect("{");
      while (lx.Before("}")) {
        std::string mname;
        InputValue iv = ParseInputValueDef(lx, mname);
        def.members[mname] = iv;
      }
      lx.Expect("}");
    } else if (keyword == "enum") {
      def.kind = TypeKind::kEnum;
      SkipDirectives(lx);
      lx.Expect("{");
      while (lx.Before("}")) {
        lx.ExpectName();
        SkipDirectives(lx);
      }
      lx.Expect("}");
    } else if (keyword == "union") {
      def.kind = TypeKind::kUnion;
      SkipDirectives(lx);
      lx.Expect("=");
      // A leading "|" is optional. The members need not be kept, since CheckSelections() turns
      // down any selection on a union.
      if (lx.IsPunct("|")) lx.Take();
      lx.ExpectName();
      while (lx.IsPunct("|")) {
        lx.Take();
        lx.ExpectName();
      }
    } else {
      // An "extend type" definition ends here, with "extend" read as the keyword and "type" as the
      // name.
      lx.Fail("unsupported definition " + keyword);
    }
  }
  error = lx.error();
  return s;
}

// ---------------------------------------------------------------------------
// Documents.

struct Selection {
  // The field's schema name, not its alias.
  std::string name;
  std::map<std::string, Value> args;
  std::vector<Selection> children;
  // Tells an empty "{}" from no braces at all, so that a leaf field followed by "{}" is still
  // reported.
  bool hasChildren = false;
};

struct VariableDef {
  std::string type;
  bool hasDefault = false;
};

struct Operation {
  // This default covers the short form of a document that starts directly with "{".
  std::string kind = "query";
  std::map<std::string, VariableDef> variables;
  std::vector<Selection> selections;
};

// Calls itself for each nested block, so the result is a tree that mirrors the braces of the
// document.
std::vector<Selection> ParseSelectionSet(Lexer& lx) {
  std::vector<Selection> out;
  lx.Expect("{");
  while (lx.Before("}")) {
    // After this failure the rest of the pass does nothing useful, and Before() ends the loop.
    if (lx.Peek().kind != Tok::kName) lx.Fail("expected a field (fragments are not supported)");
    Selection sel;
    sel.name = lx.ExpectName();
    // Only the token after the first name shows whether it was an alias. For "first: nodes" the
    // name becomes "nodes", which is what the schema knows.
    if (lx.IsPunct(":")) {  // alias
      lx.Take();
      sel.name = lx.ExpectName();
    }
    if (lx.IsPunct("(")) {
      lx.Take();
      while (lx.Before(")")) {
        std::string aname = lx.ExpectName();
        lx.Expect(":");
        if (!sel.args.emplace(aname, ParseValue(lx)).second) lx.Fail("repeated argument " + aname);
      }
      lx.Expect(")");
    }
    SkipDirectives(lx);
    if (lx.IsPunct("{")) {
      sel.children = ParseSelectionSet(lx);
      sel.hasChildren = true;
    }
    out.push_back(std::move(sel));
  }
  lx.Expect("}");
  return out;
}

// The one operation in `text`; `error` is set when it does not parse.
Operation ParseOperation(std::string_view text, std::string& error) {
  Lexer lx(text);
  Operation op;
  // Any other start falls through to ParseSelectionSet(), which demands "{" and so refuses other
  // keywords.
  if (lx.IsName("query") || lx.IsName("mutation")) {
    op.kind = lx.Take().text;
    if (lx.Peek().kind == Tok::kName) lx.Take();  // operation name
    if (lx.IsPunct("(")) {
      lx.Take();
      while (lx.Before(")")) {
        lx.Expect("$");
        std::string name = lx.ExpectName();
        lx.Expect(":");
        VariableDef v{.type = ParseTypeRef(lx), .hasDefault = false};
        if (lx.IsPunct("=")) {
          lx.Take();
          ParseValue(lx);
          v.hasDefault = true;
        }
        // Names are stored without "$", the same way ParseValue() stores a variable reference, so
        // the two can be matched.
        if (!op.variables.emplace(name, v).second) lx.Fail("repeated variable $" + name);
      }
      lx.Expect(")");
    }
  }
  op.selections = ParseSelectionSet(lx);
  // The operation must be followed by nothing but blanks, commas and comments.
  if (lx.Peek().kind != Tok::kEnd) lx.Fail("expected one operation only");
  error = lx.error();
  return op;
}

// ---------------------------------------------------------------------------
// Validation.

// Whether a variable of type `var` may stand where `loc` is expected.
bool Compatible(std::string_view var, std::string_view loc) {
  // A non-null place needs a non-null variable; once both have it, the outer "!" is removed from
  // each and the rest compared.
  if (NonNull(loc)) return NonNull(var) && Compatible(Nullable(var), Nullable(loc));
  // A non-null variable may fill a nullable place. "[String!]!" for "[String]" loses its "!" here,
  // then the items "String!" and "String" are compared and pass the same way. The reverse fails at
  // the items.
  if (NonNull(var)) return Compatible(Nullable(var), loc);
  // A variable gets no promotion to a list: "ID" does not fit "[ID]", although CheckValue()
  // accepts a single literal there.
  if (IsList(loc)) return IsList(var) && Compatible(ItemType(var), ItemType(loc));
  return !IsList(var) && var == loc;
}

// Made for one Run(), as used_ and problems_ only grow. The schema and the operation are held by
// reference and must outlive it.
class Checker {
 public:
  Checker(const Schema& schema, const Operation& op) : schema_(schema), op_(op) {}

  std::vector<std::string> Run() {
    for (const auto& [name, v] : op_.variables) {
      const TypeDef* t = Find(NamedType(v.type));
      if (!t) {
        Problem("$" + name, "type " + NamedType(v.type) + " is not in the schema");
      } else if (t->kind != TypeKind::kScalar && t->kind != TypeKind::kEnum && t->kind != TypeKind::kInput) {
        Problem("$" + name, "type " + NamedType(v.type) + " is not an input type");
      }
    }
    // The root types are taken by these fixed names.
    const std::string root = op_.kind == "mutation" ? "Mutation" : "Query";
    CheckSelections(root, op_.selections, "");
    // Has to follow CheckSelections(), which fills used_ through CheckValue().
    for (const auto& [name, v] : op_.variables) {
      if (!used_.contains(name)) Problem("$" + name, "declared but never used");
    }
    return problems_;
  }

 private:
  // Returns null for an unknown type; otherwise the pointer refers into the schema map, which does
  // not change during the checks.
  const TypeDef* Find(const std::string& name) const {
    auto it = schema_.find(name);
    return it == schema_.end() ? nullptr : &it->second;
  }
  void Problem(const std::string& where, const std::string& what) { problems_.push_back(where + ": " + what); }

  // Checks one level and calls itself for fields with a composite type. The path grows with each
  // level, as in "repository.pullRequest.comments", so a problem names its place in the document.
  void CheckSelections(const std::string& typeName, const std::vector<Selection>& sels, const std::string& path) {
    const TypeDef* type = Find(typeName);
    if (!type) {
      Problem(path, "type " + typeName + " is not in the schema");
      return;
    }
    for (const Selection& sel : sels) {
      const std::string where = path.empty() ? sel.name : path + "." + sel.name;
      // GraphQL offers this field on composite types without it being declared, so a lookup in the
      // fields would wrongly fail.
      if (sel.name == "__typename") continue;
      auto f = type->fields.find(sel.name);
      if (f == type->fields.end()) {
        Problem(where, "no field " + sel.name + " on type " + typeName);
        // Without a definition there is no type to check the arguments or children against, so the
        // walk goes on with the next sibling.
        continue;
      }
      CheckArguments(f->second, sel, where);
      const std::string target = NamedType(f->second.type);
      const TypeDef* ttype = Find(target);
      if (!ttype) {
        Problem(where, "type " + target + " is not in the schema");
      } else if (ttype->kind == TypeKind::kScalar || ttype->kind == TypeKind::kEnum) {
        if (sel.hasChildren) Problem(where, "leaf field of type " + target + " selects fields");
      } else if (!sel.hasChildren || sel.children.empty()) {
        Problem(where, "field of type " + target + " selects no fields");
      } else if (ttype->kind == TypeKind::kUnion) {
        Problem(where, "selections on a union need fragments, which are not supported");
      } else {
        CheckSelections(target, sel.children, where);
      }
    }
  }

  // Looks from both sides: first each given argument must be declared, then each declared argument
  // that is non-null and has no default must be given.
  void CheckArguments(const FieldDef& field, const Selection& sel, const std::string& where) {
    for (const auto& [name, value] : sel.args) {
      auto a = field.args.find(name);
      if (a == field.args.end()) {
        Problem(where, "unknown argument " + name);
        continue;
      }
      CheckValue(value, a->second, where + "(" + name + ")");
    }
    for (const auto& [name, a] : field.args) {
      if (NonNull(a.type) && !a.hasDefault && !sel.args.contains(name)) {
        Problem(where, "required argument " + name + " is missing");
      }
    }
  }

  // The order of the cases matters: variables and null are settled before the list case, which
  // would otherwise take them for a single item.
  void CheckValue(const Value& v, const InputValue& loc, const std::string& where) {
    const std::string& type = loc.type;
    if (v.kind == Value::Kind::kVar) {
      // Marked before the declaration is looked up and whether or not the types fit, so a mismatch
      // is not also reported as an unused variable.
      used_.insert(v.text);
      auto var = op_.variables.find(v.text);
      if (var == op_.variables.end()) {
        Problem(where, "variable $" + v.text + " is not declared");
        return;
      }
      std::string_view want = type;
      // A nullable variable may fill a non-null place that has a default.
      if (NonNull(want) && !NonNull(var->second.type) && (var->second.hasDefault || loc.hasDefault)) {
        // Only the outer "!" is lifted: "[ID!]!" becomes "[ID!]", so the nullability of the items
        // still counts.
        want = Nullable(want);
      }
      if (!Compatible(var->second.type, want)) {
        Problem(where, "variable $" + v.text + " of type " + var->second.type + " cannot stand for " + type);
      }
      return;
    }
    if (v.kind == Value::Kind::kNull) {
      if (NonNull(type)) Problem(where, "null for non-null type " + type);
      return;
    }
    if (IsList(type)) {
      if (v.kind != Value::Kind::kList) {  // a single value stands for a list of one
        // hasDefault is false because a default belongs to the whole place, not to an item. For a
        // nested list this repeats: "x" for "[[String]]" is checked against "[String]" and then
        // "String".
        CheckValue(v, InputValue{.type = std::string(ItemType(type)), .hasDefault = false}, where);
        return;
      }
      for (const Value& item : v.items) {
        CheckValue(item, InputValue{.type = std::string(ItemType(type)), .hasDefault = false}, where);
      }
      return;
    }
    const std::string named = NamedType(type);
    const TypeDef* t = Find(named);
    if (!t) {
      Problem(where, "type " + named + " is not in the schema");
      return;
    }
    bool ok = false;
    switch (v.kind) {
      // GraphQL lets an integer literal stand for a Float or an ID as well, whereas a float
      // literal fits Float alone.
      case Value::Kind::kInt: ok = named == "Int" || named == "Float" || named == "ID"; break;
      case Value::Kind::kFloat: ok = named == "Float"; break;
      case Value::Kind::kString: ok = named == "String" || named == "ID"; break;
      case Value::Kind::kBool: ok = named == "Boolean"; break;
      // Any enum name passes for any enum type, as the schema keeps no list of values.
      case Value::Kind::kEnum: ok = t->kind == TypeKind::kEnum; break;
      case Value::Kind::kList: ok = false; break;
      case Value::Kind::kObject:
        ok = t->kind == TypeKind::kInput;
        // ok stays true even if members are wrong, because they are reported one by one and a
        // general problem for the whole object would only repeat them.
        if (ok) CheckInputObject(v, *t, named, where);
        break;
      // Both kinds have returned above; they are listed so that the switch names every kind.
      case Value::Kind::kVar:
      case Value::Kind::kNull: break;
    }
    // Custom scalars accept literals of any kind but objects and lists.
    if (!ok && t->kind == TypeKind::kScalar && !schema_builtin(named) && v.kind != Value::Kind::kObject &&
        v.kind != Value::Kind::kList) {
      ok = true;
    }
    if (!ok) Problem(where, "value '" + v.text + "' does not fit type " + type);
  }

  // Must name the same scalars that ParseSchema() enters. One missing here would count as a custom
  // scalar and accept a string where a number belongs.
  static bool schema_builtin(const std::string& n) {
    return n == "String" || n == "Int" || n == "Float" || n == "Boolean" || n == "ID";
  }

  // The counterpart of CheckArguments() for input objects. Nested objects come back here through
  // CheckValue(), with the member's name added to the place.
  void CheckInputObject(const Value& v, const TypeDef& t, const std::string& typeName, const std::string& where) {
    for (const auto& [name, member] : v.members) {
      auto m = t.members.find(name);
      if (m == t.members.end()) {
        Problem(where, "no member " + name + " on input " + typeName);
        continue;
      }
      CheckValue(member, m->second, where + "." + name);
    }
    for (const auto& [name, m] : t.members) {
      if (NonNull(m.type) && !m.hasDefault && !v.members.contains(name)) {
        Problem(where, "required member " + name + " of " + typeName + " is missing");
      }
    }
  }

  const Schema& schema_;
  const Operation& op_;
  // Names of variables met in argument values, declared or not.
  std::set<std::string> used_;
  std::vector<std::string> problems_;
};

}  // namespace

std::vector<std::string> CheckGraphQLDocument(std::string_view schemaText, std::string_view document) {
  std::string error;
  const Schema schema = ParseSchema(schemaText, error);
  // The prefix tells which of the two texts failed to parse. Past this point error is empty again
  // for the second parse.
  if (!error.empty()) return {"schema: " + error};
  const Operation op = ParseOperation(document, error);
  if (!error.empty()) return {"document: " + error};
  return Checker(schema, op).Run();
}

}  // namespace nw::github::testing
