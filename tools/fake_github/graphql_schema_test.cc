/*
 * Checks the served schema in two ways: against a copy of GitHub's full schema in the source tree,
 * and against itself. The first test looks up each served type in the full schema and compares
 * kinds, interfaces, enum values, fields and arguments, so the served schema may be a subset but
 * may not differ in what it declares. It is skipped when the source directory is not given in the
 * environment. The second needs no outside file and looks for type names that lead nowhere.
 */
#include "fake_github/graphql_schema.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/platform.h"

namespace nw::fake_github {
namespace {

// Gives an absent default a text too, so that two optional defaults can be compared and printed as
// plain strings.
std::string DefaultText(const std::optional<GqlValue>& v) { return v ? v->ToString() : "(none)"; }

// Every argument or input field the fake declares must exist in GitHub's
// definition with the same type and default, and every required one of
// GitHub's must be declared, or a document valid against GitHub would be
// refused (or the other way round).
void CompareInputs(const std::string& where, const std::vector<GqlInputValueDef>& fake,
                   const std::vector<GqlInputValueDef>& real) {
  // First direction: whatever the fake declares must be known to GitHub. A missing name is
  // recorded and skipped, since there is nothing to compare it with, and the loop goes on to
  // report the rest.
  for (const GqlInputValueDef& f : fake) {
    auto it = std::ranges::find(real, f.name, &GqlInputValueDef::name);
    if (it == real.end()) {
      ADD_FAILURE() << where << "(" << f.name << ") is not in GitHub's schema";
      continue;
    }
    EXPECT_EQ(f.type.ToString(), it->type.ToString()) << where << "(" << f.name << ")";
    EXPECT_EQ(DefaultText(f.default_value), DefaultText(it->default_value)) << where << "(" << f.name << ")";
  }
  for (const GqlInputValueDef& r : real) {
    // Only required inputs matter in this direction. Leaving out an optional one such as
    // "followRenames: Boolean = true" passes, while leaving out "name: String!" fails.
    bool required = r.type.non_null && !r.default_value;
    if (required && std::ranges::find(fake, r.name, &GqlInputValueDef::name) == fake.end()) {
      ADD_FAILURE() << where << " lacks GitHub's required " << r.name;
    }
  }
}

TEST(FakeGithubGqlSchema, ServedSchemaAgreesWithGitHubsSchema) {
  const char* source = std::getenv("NW_SOURCE_DIR");
  if (source == nullptr) GTEST_SKIP() << "NW_SOURCE_DIR is not set";
  auto text = platform::ReadFile(std::string(source) + "/tools/fake_github/testdata/github_schema.graphql");
  ASSERT_TRUE(text.has_value()) << text.error().Text();

  auto real = ParseGqlSchema(*text);
  ASSERT_TRUE(real) << real.error().message;
  ASSERT_GT(real->types.size(), 500u);  // the whole schema was read, not a prefix

  const GqlSchemaDocument& fake = FakeSchema();
  ASSERT_FALSE(fake.types.empty());
  // The loop runs over the fake's types only, so types, fields and enum values that exist just in
  // GitHub's schema are not reported.
  for (const GqlTypeDef& type : fake.types) {
    const GqlTypeDef* r = real->Type(type.name);
    if (r == nullptr) {
      ADD_FAILURE() << type.name << " is not in GitHub's schema";
      continue;
    }
    EXPECT_EQ(type.kind, r->kind) << type.name;
    for (const std::string& iface : type.interfaces) {
      EXPECT_NE(std::ranges::find(r->interfaces, iface), r->interfaces.end()) << type.name << " implements " << iface;
    }
    for (const std::string& value : type.values) {
      EXPECT_NE(std::ranges::find(r->values, value), r->values.end()) << type.name << "." << value;
    }
    for (const GqlFieldDef& field : type.fields) {
      const GqlFieldDef* rf = r->Field(field.name);
      if (rf == nullptr) {
        ADD_FAILURE() << type.name << "." << field.name << " is not in GitHub's schema";
        continue;
      }
      EXPECT_EQ(field.type.ToString(), rf->type.ToString()) << type.name << "." << field.name;
      CompareInputs(type.name + "." + field.name, field.args, rf->args);
    }
    CompareInputs(type.name, type.inputs, r->inputs);
  }
}

TEST(FakeGithubGqlSchema, EveryNamedTypeIsDefined) {
  const GqlSchemaDocument& schema = FakeSchema();
  // NamedType() looks through list and non-null wrappers, so "[IssueCommentEdge]" is checked as
  // IssueCommentEdge.
  auto defined = [&](const GqlTypeRef& t) {
    return IsBuiltinScalar(t.NamedType()) || schema.Type(t.NamedType()) != nullptr;
  };
  for (const GqlTypeDef& type : schema.types) {
    for (const GqlFieldDef& field : type.fields) {
      EXPECT_TRUE(defined(field.type)) << type.name << "." << field.name << ": " << field.type.ToString();
      for (const GqlInputValueDef& arg : field.args) EXPECT_TRUE(defined(arg.type)) << type.name << "." << arg.name;
    }
    for (const GqlInputValueDef& input : type.inputs) EXPECT_TRUE(defined(input.type)) << type.name;
    // Interfaces are looked up in the document alone, because a built-in scalar cannot be
    // implemented.
    for (const std::string& iface : type.interfaces) EXPECT_NE(schema.Type(iface), nullptr) << iface;
  }
}

}  // namespace
}  // namespace nw::fake_github
