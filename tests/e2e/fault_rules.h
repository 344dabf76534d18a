#pragma once
// The fake GitHub's fault rules as the end-to-end tests build them.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fake_github/faults.h"

namespace nw::e2e {

// The pull-request lookup every run starts with.
inline constexpr std::string_view kLookupPath = "/repos/acme/widgets/pulls/7";

// A rule for the requests with `method` and `path` whose body holds
// `bodyContains` (any body when empty), applied at most `times` times (0: no
// limit); it changes nothing until given an answer or a drop.
inline fake_github::FaultRule Matching(std::string_view method, std::string_view path,
                                       std::string_view bodyContains = "", int64_t times = 0) {
  fake_github::FaultRule rule;
  rule.Method = std::string(method);
  rule.Path = std::string(path);
  rule.BodyContains = std::string(bodyContains);
  rule.Times = times;
  return rule;
}

// `rule` answering with `status`, `body` and `headers` instead of the fake.
inline fake_github::FaultRule WithAnswer(fake_github::FaultRule rule, int status, std::string_view body,
                                         std::map<std::string, std::string> headers = {}) {
  rule.Status = status;
  rule.Body = std::string(body);
  rule.Headers = std::move(headers);
  return rule;
}

// `rule` letting the request take effect on the fake first, so that only
// its answer is lost (replaced, dropped or delayed as the rule says).
inline fake_github::FaultRule LosingTheAnswer(fake_github::FaultRule rule) {
  rule.AfterEffect = true;
  return rule;
}

// `rule` closing the connection instead of answering.
inline fake_github::FaultRule Dropped(fake_github::FaultRule rule) {
  rule.Drop = true;
  return rule;
}

// `rule` holding the answer back for `ms` milliseconds.
inline fake_github::FaultRule Delayed(fake_github::FaultRule rule, int64_t ms) {
  rule.DelayMs = ms;
  return rule;
}

// What GitHub answers every write made with the read-only token of a fork's
// pull_request run: REST writes (with `documentation` as the answer's link)
// and GraphQL mutations alike.
inline std::vector<fake_github::FaultRule> ReadOnlyTokenRefusals(std::string_view documentation) {
  const std::string refusal = std::string(R"({"message":"Resource not accessible by integration",)") +
                              R"("documentation_url":")" + std::string(documentation) + R"(","status":"403"})";
  std::vector<fake_github::FaultRule> rules;
  for (const char* method : {"POST", "PATCH"}) rules.push_back(WithAnswer(Matching(method, "/repos/*"), 403, refusal));
  rules.push_back(WithAnswer(
      Matching("POST", "*graphql", "mutation"), 200,
      R"({"data":null,"errors":[{"type":"FORBIDDEN","message":"Resource not accessible by integration"}]})"));
  return rules;
}

}  // namespace nw::e2e
