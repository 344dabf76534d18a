#pragma once
// Turning a RequestMeta into a ready-to-send request: URL resolution, query
// parameters and headers. (Body encoding is encode.h.)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/url.h"
#include "base/error.h"

namespace nw::apiclient {

// An assembled HTTP request, reused unchanged by every attempt.
struct Request {
  std::string Method;
  std::string URL;  // absolute
  // Header fields in the order they are sent; names in canonical form.
  std::vector<std::pair<std::string, std::string>> Header;
  std::shared_ptr<BodyStream> Body;  // nullptr: no body
  int64_t ContentLength = -1;        // the body's length when known, else -1

  // Sets `name` to the one value `value`, removing earlier values.
  void SetHeader(std::string_view name, std::string value);
  // Adds a value under `name`; earlier values stay.
  void AddHeader(std::string_view name, std::string value);
  // Every value of `name` (canonical form expected), in order.
  std::vector<std::string> Values(std::string_view name) const;
};

// The canonical form of a header name: the first letter and every letter after
// a hyphen upper case, all others lower case ("x-github-api-version" gives
// "X-Github-Api-Version"). A name with a byte that is not allowed in a header
// name is returned unchanged.
std::string CanonicalHeaderKey(std::string_view name);

// Builds the request for `meta` against `base`: the resolved URL (error
// "Provided URL path %v is not valid" wrapped around the parser's reason), the
// method (empty means GET; a method that is not a token fails), the merged
// query parameters, the headers, and the caller's body stream when encoding is
// disabled. An encoded body is attached later by the caller.
[[nodiscard]] Result<Request> buildRequest(const URL& base, const RequestMeta& meta);

}  // namespace nw::apiclient
