#pragma once
// URLs: parsing and resolution through libcurl's URL API, plus the path-join
// and query-encoding rules the client applies on top of it.

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"

struct Curl_URL;  // libcurl's URL handle (CURLU), kept out of this header

namespace nw::apiclient {

// A parsed absolute URL. Copies are independent.
class URL {
 public:
  // Parses an absolute URL (scheme required). The error is libcurl's reason,
  // for example "Bad hostname".
  [[nodiscard]] static Result<URL> Parse(std::string_view text);

  URL(const URL& other);
  URL& operator=(const URL& other);
  URL(URL&& other) noexcept;
  URL& operator=(URL&& other) noexcept;
  ~URL();

  // The whole URL as text.
  std::string String() const;
  // The path in its escaped form ("/" when the URL has none).
  std::string Path() const;
  // The query without its "?"; empty when there is none.
  std::string Query() const;
  // Replaces the query, kept as written; an empty text removes it.
  void SetQuery(std::string_view raw);
  // Scheme, user information, host and port ("https://h:8443"), no slash.
  std::string Origin() const;

  // Resolves `ref`, a URL reference, against this URL: scheme and authority
  // stay this URL's, the path is this URL's path joined with the reference's
  // (JoinPaths), query and fragment come from the reference (this URL's own
  // query is dropped). The error is libcurl's reason when `ref` does not parse.
  [[nodiscard]] Result<URL> ResolveReference(std::string_view ref) const;

 private:
  explicit URL(Curl_URL* h) : h_(h) {}
  Curl_URL* h_;
};

// Joins two slash-separated paths and cleans the result: empty and "."
// elements vanish, ".." removes the element before it, no trailing slash.
// The result starts with "/" unless both inputs are empty (then it is empty).
std::string JoinPaths(std::string_view a, std::string_view b);

// Escapes a text for a URL query: a blank becomes "+", every byte but ASCII
// letters, digits, "-", "_", "." and "~" a percent escape with upper-case hex.
std::string QueryEscape(std::string_view s);

// Query parameters: each name with its values in the order they were added.
using QueryValues = std::map<std::string, std::vector<std::string>>;

// Parses a raw query string ("a=1&b=x+y"); pairs with a malformed percent
// escape are dropped.
QueryValues ParseQuery(std::string_view raw);

// Encodes "name=value" pairs joined by "&", names in ascending byte order,
// the values of one name in their order, both escaped with QueryEscape.
std::string EncodeQuery(const QueryValues& values);

}  // namespace nw::apiclient
