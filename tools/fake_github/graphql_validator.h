#pragma once
// Static checks of one operation against a schema, with the messages GitHub's
// GraphQL server gives: unknown fields and arguments, missing required
// arguments, literals that do not fit their type, selections on leaves and
// leaves without them on objects, variables used but not declared, declared
// but not used, or declared with a type that does not fit where they are
// used.

#include <string>
#include <utility>
#include <vector>

#include "fake_github/graphql_reader.h"

namespace nw::fake_github {

// One problem with a request, as it appears in the answer's "errors".
struct GqlProblem {
  std::string message;
  GqlLocation loc;                                              // line 0: none
  std::vector<std::string> path;                                // names, e.g. "query", "repository"
  std::vector<std::pair<std::string, std::string>> extensions;  // e.g. {"code", "undefinedField"}
};

// All problems of `op`; empty when it may run.
std::vector<GqlProblem> ValidateGqlOperation(const GqlSchemaDocument& schema, const GqlOperation& op);

// Whether a variable's value (read from JSON, so enum values come as texts)
// fits `type`.
bool GqlRuntimeValueFits(const GqlSchemaDocument& schema, const GqlValue& value, const GqlTypeRef& type);

// The answer {"errors":[...]} for problems that stop a request.
std::string GqlProblemsAnswer(const std::vector<GqlProblem>& problems);

}  // namespace nw::fake_github
