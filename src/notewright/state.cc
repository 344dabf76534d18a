/*
 * Holds the fixed errors that reported failures are recognised by, and the check that the required
 * inputs are present.
 */
#include "notewright/state.h"

#include <string_view>
#include <variant>

#include "base/format.h"
#include "log/exported.h"

namespace nw::notewright {

const Error& authorizationFailErr() {
  // Built once, even with concurrent first callers, and returned by reference so that callers
  // share one object.
  static const Error e(
      "authorization failure - please check if the value configured for \"github.user.token\" has "
      "appropriate permissions");
  return e;
}

const Error& authenticationFailErr() {
  static const Error e(
      "authentication failure - please check if the value configured for \"github.user.token\" is "
      "valid");
  return e;
}

const Error& apiLimitError() {
  // GitHub's message joined to the client's status error, exactly as a create
  // operation composes it for a 403 answer.
  static const Error e(
      Sprintf("%s: %s",
              "You have exceeded a secondary rate limit and have been temporarily blocked from content "
              "creation. Please retry your request again later.",
              Sprintf("Received unexpected response status code '%v' from %v", "403 Forbidden", "GitHub API")));
  return e;
}

int64_t verifyRequiredResources(const State& data) {
  struct Required {
    std::string_view key;
    // Texts are held by pointer into data, which outlives this table; the number is held by value.
    std::variant<const std::string*, int64_t> value;
  };
  const Required required[] = {
      {"github.user.token", &data.Github.User.Token},
      {"github.repository.name", &data.Github.Repository.Name},
      {"github.repository.branch.name", &data.Github.Repository.Branch.Name},
      {"github.repository.owner.name", &data.Github.Repository.Owner.Name},
      {"github.repository.pull.number", data.Github.Repository.Pull.Number},
  };
  int64_t result = 0;
  for (const Required& r : required) {
    // Only length 0 or the number 0 counts: a single space or -1 passes.
    const bool empty = std::holds_alternative<int64_t>(r.value) ? std::get<int64_t>(r.value) == 0
                                                                : std::get<const std::string*>(r.value)->empty();
    if (empty) {
      log::Errorf("required resource '%s' is empty", r.key);
      // No early return, so two empty inputs log two lines and the result is still 1.
      result = 1;
    }
  }
  return result;
}

}  // namespace nw::notewright
