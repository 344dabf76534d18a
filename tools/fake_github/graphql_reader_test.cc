/*
 * Runs small GraphQL documents and schemas through ParseGqlDocument and ParseGqlSchema and
 * compares the resulting tree, or the exact error text, with what is expected. The document tests
 * go from operation to selections to arguments and values, so a wrong step near the root shows up
 * before the leaves are read. Success is asserted before the tree is used, because a failed result
 * has no tree to follow. The reader judges syntax alone: names of types, fields and variables need
 * not be defined anywhere.
 */
#include "fake_github/graphql_reader.h"

#include <gtest/gtest.h>

namespace nw::fake_github {
namespace {

// Follows one query from its variable list down to the innermost leaf. The C++ literal holds an
// escaped quote inside a GraphQL string, so the source text r\"q must come out as r"q.
TEST(FakeGithubGqlReader, ReadsNestedSelectionsArgumentsAndVariables) {
  auto doc = ParseGqlDocument(
      "query Threads($owner: String!, $after: String = null, $n: [Int!]!) {\n"
      "\trepository(owner: $owner, name: \"r\\\"q\") {\n"
      "\t\tpr: pullRequest(number: -7) { reviewThreads(first: 100, after: $after) { nodes { id } } }\n"
      "\t}\n"
      "}\n");
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_EQ(doc->operations.size(), 1u);
  const GqlOperation& op = doc->operations[0];
  EXPECT_EQ(op.kind, GqlOperation::Kind::kQuery);
  EXPECT_EQ(op.name, "Threads");
  ASSERT_EQ(op.variables.size(), 3u);
  EXPECT_EQ(op.variables[0].type.ToString(), "String!");
  // An explicit "= null" is a default value of kind kNull, which is different from a variable that
  // has no default at all.
  EXPECT_EQ(op.variables[1].default_value->kind, GqlValue::Kind::kNull);
  EXPECT_EQ(op.variables[2].type.ToString(), "[Int!]!");

  const GqlField& repo = op.selections.at(0);
  EXPECT_EQ(repo.name, "repository");
  // Lines and columns count from 1, and a tab counts as one column: the second line starts with
  // one tab, so the field name after it is at column 2.
  EXPECT_EQ(repo.loc.line, 2);
  EXPECT_EQ(repo.loc.column, 2);
  ASSERT_EQ(repo.args.size(), 2u);
  EXPECT_EQ(repo.args[0].second.kind, GqlValue::Kind::kVariable);
  // A variable's text is its name without the dollar sign.
  EXPECT_EQ(repo.args[0].second.text, "owner");
  EXPECT_EQ(repo.args[1].second.text, "r\"q");

  const GqlField& pr = repo.selections.at(0);
  EXPECT_EQ(pr.alias, "pr");
  EXPECT_EQ(pr.name, "pullRequest");
  // With an alias the response key is the alias, while name keeps the schema's field name for
  // looking the field up.
  EXPECT_EQ(pr.ResponseKey(), "pr");
  EXPECT_EQ(pr.args[0].second.int_value, -7);
  const GqlField& threads = pr.selections.at(0);
  EXPECT_EQ(threads.args[0].second.int_value, 100);
  EXPECT_EQ(threads.selections.at(0).selections.at(0).name, "id");
  // A leaf is marked by this flag, so later checks can tell "id" without braces from a field that
  // has a selection.
  EXPECT_FALSE(threads.selections.at(0).selections.at(0).has_selection_set);
}

// The two operations touch with no separator between them, as in "}{", and must still be read as
// two. The second has neither keyword nor name, which makes it an unnamed query.
TEST(FakeGithubGqlReader, ReadsMutationWithObjectArgumentAndShorthandQuery) {
  auto doc = ParseGqlDocument(
      "mutation { resolveReviewThread(input: {threadId: \"T1\", clientMutationId: \"T1\"}) { clientMutationId } }"
      "{ viewer { login } }");
  ASSERT_TRUE(doc) << doc.error().message;
  ASSERT_EQ(doc->operations.size(), 2u);
  EXPECT_EQ(doc->operations[0].kind, GqlOperation::Kind::kMutation);
  const GqlValue& input = doc->operations[0].selections[0].args[0].second;
  ASSERT_EQ(input.kind, GqlValue::Kind::kObject);
  EXPECT_EQ(input.Member("threadId")->text, "T1");
  EXPECT_EQ(input.Member("missing"), nullptr);
  // Printing keeps the members in source order and puts the quotes back. Error messages that quote
  // an argument depend on this form.
  EXPECT_EQ(input.ToString(), "{threadId: \"T1\", clientMutationId: \"T1\"}");
  EXPECT_EQ(doc->operations[1].kind, GqlOperation::Kind::kQuery);
  EXPECT_TRUE(doc->operations[1].name.empty());
}

TEST(FakeGithubGqlReader, DecodesStringEscapesAndBlockStrings) {
  struct Case {
    const char* literal;
    std::string value;
  } cases[] = {
      {R"("a\\b\/c\n\t")", "a\\b/c\n\t"},
      {R"("\u00e9\u20AC")", "\xC3\xA9\xE2\x82\xAC"},
      {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
      {"\"\"\"\n    first\n      second\n    \\\"\"\"\n  \"\"\"", "first\n  second\n\"\"\""},
      {"\"\"\"  keep \"quotes\" \\n raw \"\"\"", "  keep \"quotes\" \\n raw "},
  };
  for (const Case& c : cases) {
    // A value cannot stand alone in a document, so each literal is wrapped as the argument of a
    // field.
    auto doc = ParseGqlDocument(std::string("{ f(a: ") + c.literal + ") }");
    ASSERT_TRUE(doc) << c.literal << ": " << doc.error().message;
    const GqlValue& v = doc->operations[0].selections[0].args[0].second;
    EXPECT_EQ(v.kind, GqlValue::Kind::kString) << c.literal;
    EXPECT_EQ(v.text, c.value) << c.literal;
  }
}

TEST(FakeGithubGqlReader, ReadsNumbersBooleansEnumsAndLists) {
  auto doc = ParseGqlDocument("{ f(a: 9223372036854775808, b: 1.5e3, c: true, d: OPEN, e: [1, null], g: 0) }");
  ASSERT_TRUE(doc) << doc.error().message;
  const auto& args = doc->operations[0].selections[0].args;
  // The number is 2^63, one above the largest int64_t. The reader accepts it and sets a flag,
  // leaving the refusal to whoever needs an integer.
  EXPECT_TRUE(args[0].second.int_overflow);
  EXPECT_EQ(args[1].second.kind, GqlValue::Kind::kFloat);
  // A float keeps its source spelling, so nothing is lost by rounding.
  EXPECT_EQ(args[1].second.text, "1.5e3");
  EXPECT_TRUE(args[2].second.bool_value);
  EXPECT_EQ(args[3].second.kind, GqlValue::Kind::kEnum);
  EXPECT_EQ(args[4].second.ToString(), "[1, null]");
  // A single 0 is a valid number, while the error test below shows that a leading zero as in 01 is
  // refused.
  EXPECT_EQ(args[5].second.int_value, 0);
  EXPECT_FALSE(args[5].second.int_overflow);
}

// Positions are [line, column] of the offending token. A faulty string is reported at its opening
// quote, not at the bad escape: in { a(x: "bad \q") } that is column 8. The undeclared $v in {
// a(x: $v) }x is accepted and the stray x at column 13 is the error, whereas a variable inside a
// default value is refused because defaults must be constant.
TEST(FakeGithubGqlReader, ReportsErrorsWithLocation) {
  struct Case {
    const char* doc;
    const char* message;
  } cases[] = {
      {"{ repository(owner: \"o\" }", "Parse error on \"}\" (RCURLY) at [1, 25]"},
      {"query {\n  a\n", "Unexpected end of document"},
      {"", "Unexpected end of document"},
      {"{ a(x: \"open) }", "Unterminated string at [1, 8]"},
      {"{ a(x: \"bad \\q\") }", "Bad escape in string at [1, 8]"},
      {"{ a(x: \"\\ud800\") }", "Bad unicode escape in string at [1, 8]"},
      {"{ a(x: 01) }", "Parse error on invalid number at [1, 8]"},
      {"{ a(x: 1x) }", "Parse error on invalid number at [1, 8]"},
      {"{ a % }", "Parse error on \"%\" (UNKNOWN_CHAR) at [1, 5]"},
      {"{ }", "Parse error on \"}\" (RCURLY) at [1, 3]"},
      {"{ a(x: $v) }x", "Parse error on \"x\" (IDENTIFIER) at [1, 13]"},
      {"{ ...F }", "Fragments are not supported by this server"},
      {"fragment F on Query { a }", "Fragments are not supported by this server"},
      {"{ a @include(if: true) }", "Directives are not supported by this server"},
      {"query ($v: Int = $w) { a }", "Parse error on \"$\" (VAR_SIGN) at [1, 18]"},
  };
  for (const Case& c : cases) {
    auto doc = ParseGqlDocument(c.doc);
    ASSERT_FALSE(doc) << c.doc;
    EXPECT_EQ(doc.error().message, c.message) << c.doc;
  }
}

// The schema mixes descriptions, directives, a leading "|" in the union and commas before a
// description, none of which may disturb the definitions around them.
TEST(FakeGithubGqlReader, ReadsSchemaDefinitions) {
  auto schema = ParseGqlSchema(R"(
"""
Root.
"""
schema { query: Query }
directive @deprecated(reason: String = "No longer supported") on FIELD_DEFINITION | ENUM_VALUE
type Query implements Node & Other @key(a: 1) {
  "A field."
  repository(followRenames: Boolean = true, name: String!): [Repository!] @deprecated(reason: "x")
}
interface Node { id: ID! }
union Thing = | A | B
enum State { OPEN CLOSED @deprecated }
input Filter { ids: [ID!]! = [], "doc" limit: Int }
scalar URI
)");
  ASSERT_TRUE(schema) << schema.error().message;
  const GqlTypeDef* query = schema->Type("Query");
  ASSERT_NE(query, nullptr);
  EXPECT_EQ(query->kind, GqlTypeDef::Kind::kObject);
  // "Other" has no definition in this schema, so the reader records interface names without
  // looking them up.
  EXPECT_EQ(query->interfaces, (std::vector<std::string>{"Node", "Other"}));
  const GqlFieldDef* repo = query->Field("repository");
  ASSERT_NE(repo, nullptr);
  EXPECT_EQ(repo->type.ToString(), "[Repository!]");
  ASSERT_EQ(repo->args.size(), 2u);
  EXPECT_EQ(repo->args[0].default_value->ToString(), "true");
  // Union members and enum values share the same list, and the directive after CLOSED leaves no
  // trace in it.
  EXPECT_EQ(schema->Type("Thing")->values, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(schema->Type("State")->values, (std::vector<std::string>{"OPEN", "CLOSED"}));
  EXPECT_EQ(schema->Type("Filter")->Input("ids")->type.ToString(), "[ID!]!");
  EXPECT_EQ(schema->Type("Filter")->Input("limit")->type.ToString(), "Int");
  EXPECT_EQ(schema->Type("URI")->kind, GqlTypeDef::Kind::kScalar);
  EXPECT_EQ(schema->Type("Missing"), nullptr);

  auto bad = ParseGqlSchema("type Query { a: }");
  ASSERT_FALSE(bad);
  // The type after "a:" is missing, so the error falls on the closing brace at column 17.
  EXPECT_EQ(bad.error().message, "Parse error on \"}\" (RCURLY) at [1, 17]");
}

}  // namespace
}  // namespace nw::fake_github
