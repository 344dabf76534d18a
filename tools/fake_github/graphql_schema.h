#pragma once
// The part of GitHub's GraphQL schema that the fake serves, written in the
// schema language with GitHub's own names, types and nullability (every
// field, argument and enum value here exists in GitHub's schema as written).

#include <string_view>

#include "fake_github/graphql_reader.h"

namespace nw::fake_github {

// The schema text.
std::string_view FakeSchemaText();

// The schema, read once. The built-in scalars (Int, Float, String, Boolean,
// ID) are implied and not listed.
const GqlSchemaDocument& FakeSchema();

// Whether `name` is a built-in scalar.
bool IsBuiltinScalar(std::string_view name);

}  // namespace nw::fake_github
