#pragma once
// A small checker of GraphQL operation documents against a schema written in
// GraphQL's schema language (test support). It covers what the operations'
// documents use: object, input and scalar types; fields with arguments; list
// and non-null types; variables; nested selections. It checks that every
// selected field exists on its type, that leaf fields select nothing and object
// fields select something, that arguments exist and get values of their type
// (variables by declared type and nullability, literals by kind, input objects
// member by member), that required arguments and input members are given, and
// that every variable is declared and used.

#include <string>
#include <string_view>
#include <vector>

namespace nw::github::testing {

// The problems found in `document` (empty when it is valid against `schema`).
// A document or schema that does not parse yields one problem naming the spot.
std::vector<std::string> CheckGraphQLDocument(std::string_view schema, std::string_view document);

}  // namespace nw::github::testing
