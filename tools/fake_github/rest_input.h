#pragma once
// What the fake's REST routes share: reading request bodies and numbers the
// way GitHub reports problems with them, the comment-body checks, and paged
// list answers with GitHub's Link header.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_reader.h"
#include "fake_github/http.h"
#include "fake_github/rest_json.h"

namespace nw::fake_github {

// A non-negative decimal number, or nullopt.
std::optional<int64_t> ParseNumber(std::string_view s);

// Decodes a request body the way GitHub reports problems with it: 400 for
// text that is not JSON, 422 for members of the wrong kind. nullopt when the
// body decoded.
template <class T>
std::optional<HttpResponse> DecodeBody(const std::string& body, T& out, std::string_view doc) {
  std::string_view text = body.empty() ? std::string_view("{}") : std::string_view(body);
  if (Status s = DecodeJSON(text, out); !s) {
    if (!ValidateJSON(text)) return GithubError(400, "Problems parsing JSON", doc);
    return GithubError(422, "Invalid request.\n\n" + s.error().Text(), doc);
  }
  return std::nullopt;
}

// The 422 for required members that are absent, or nullopt.
std::optional<HttpResponse> MissingMembers(const std::vector<std::string_view>& missing, std::string_view doc);

// GitHub refuses comment bodies longer than this many characters.
inline constexpr size_t kMaxBodyChars = 65536;

// The number of characters (not bytes) of UTF-8 text.
size_t CharCount(std::string_view s);

// The 422s GitHub gives a comment body that is empty or too long, or nullopt.
std::optional<HttpResponse> CheckBody(std::string_view body, std::string_view resource, std::string_view doc);

// One page of a list as GitHub serves it: `per_page` (default 30, at most
// 100) and `page` from the request's query, element i rendered by item(i),
// and a Link header (prev, next, last, first) when there is more than one
// page.
HttpResponse PagedList(const RestContext& ctx, const HttpRequest& req, int64_t total,
                       const std::function<std::string(size_t)>& item);

}  // namespace nw::fake_github
