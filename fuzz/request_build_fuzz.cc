// Builds requests from outside text, as the GitHub operations do when they put
// an owner, a repository or a cursor into a path or a query. The input picks a
// base URL with its first byte; the rest is split into lines: the first line
// is the request's Path, every other line one query parameter:
//   name=value     a text value
//   name[]=value   one element of a list of texts (lines of one name gather)
//   name#=value    a number, which the client skips
// Checked beyond not crashing: a built URL parses again and keeps the base
// URL's scheme, user information, host and port whatever the path says, and
// every query parameter given comes back from the built URL's query.

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/request.h"
#include "apiclient/url.h"
#include "fuzz/property.h"

namespace {

using nw::apiclient::Value;

constexpr const char* kBases[] = {
    "https://api.github.com",
    "https://ghe.example.com/api/v3/",
    "http://127.0.0.1:8080/api/rest",
    "https://bot@code.example.org:8443/github/?ignored=1",
};

// The parts of a URL that decide where a request goes, read with libcurl
// directly rather than through the client's own URL type.
struct Destination {
  std::string scheme, user, password, host, port;
  bool operator==(const Destination&) const = default;
  std::string Text() const { return nw::Sprintf("%s://%s:%s@%s:%s", scheme, user, password, host, port); }
};

std::string Part(CURLU* h, CURLUPart part) {
  char* p = nullptr;
  std::string out = curl_url_get(h, part, &p, CURLU_DEFAULT_PORT) == CURLUE_OK && p != nullptr ? p : "";
  curl_free(p);
  return out;
}

bool Parse(const std::string& url, Destination& dest, std::string& query) {
  CURLU* h = curl_url();
  const bool ok = h != nullptr && curl_url_set(h, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
  if (ok) {
    dest = {Part(h, CURLUPART_SCHEME), Part(h, CURLUPART_USER), Part(h, CURLUPART_PASSWORD), Part(h, CURLUPART_HOST),
            Part(h, CURLUPART_PORT)};
    query = Part(h, CURLUPART_QUERY);
  }
  curl_url_cleanup(h);
  return ok;
}

std::vector<std::string_view> Lines(std::string_view s) {
  std::vector<std::string_view> out;
  for (;;) {
    size_t nl = s.find('\n');
    out.push_back(s.substr(0, nl));
    if (nl == std::string_view::npos) return out;
    s.remove_prefix(nl + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* baseText = kBases[data[0] % std::size(kBases)];
  const std::vector<std::string_view> lines =
      Lines(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));

  nw::apiclient::RequestMeta meta{.Description = "fuzzed request", .Method = "GET"};
  meta.Path = std::string(lines[0]);
  std::map<std::string, std::vector<std::string>> given;  // the values that must come back
  for (size_t i = 1; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const size_t eq = line.find('=');
    std::string name(line.substr(0, eq));
    std::string value(eq == std::string_view::npos ? std::string_view() : line.substr(eq + 1));
    if (name.ends_with("[]")) {
      name.resize(name.size() - 2);
      Value& slot = meta.QueryParams[name];
      if (!std::holds_alternative<Value::Array>(slot.v)) slot = Value(Value::Array{});
      std::get<Value::Array>(slot.v).push_back(Value(value));
    } else if (name.ends_with("#")) {
      name.pop_back();
      meta.QueryParams[name] = Value(static_cast<int64_t>(value.size()));
    } else {
      meta.QueryParams[name] = Value(value);
    }
  }
  for (const auto& [name, v] : meta.QueryParams) {
    if (const auto* text = std::get_if<std::string>(&v.v)) {
      given[name] = {*text};
    } else if (const auto* list = std::get_if<Value::Array>(&v.v)) {
      for (const Value& e : *list) given[name].push_back(std::get<std::string>(e.v));
    }
  }

  auto base = nw::apiclient::URL::Parse(baseText);
  if (!base) nw::fuzz::Violated("a fixed base URL does not parse", baseText);
  auto req = nw::apiclient::buildRequest(*base, meta);
  if (!req) return 0;

  Destination want, got;
  std::string unused, query;
  if (!Parse(baseText, want, unused)) nw::fuzz::Violated("libcurl rejects a fixed base URL", baseText);
  if (!Parse(req->URL, got, query)) nw::fuzz::Violated("the built URL does not parse", req->URL);
  if (got != want)
    nw::fuzz::Violated("the request leaves the base URL's host", got.Text() + " in " + req->URL, want.Text());

  const nw::apiclient::QueryValues sent = nw::apiclient::ParseQuery(query);
  for (const auto& [name, values] : given) {
    auto it = sent.find(name);
    const size_t have = it == sent.end() ? 0 : it->second.size();
    // Values the path's own query carried for the same name come first.
    if (have < values.size() || !std::equal(values.begin(), values.end(), it->second.end() - values.size())) {
      nw::fuzz::Violated("a query parameter did not come through", req->URL, name);
    }
  }
  return 0;
}
