/*
 * Helpers for both ends of a request: taking apart headers, targets and queries, and building JSON
 * answers. A target is split at its question mark first; the path then goes to PathSegments and
 * the rest to QueryParams, which percent-decode only after splitting, so that encoded separators
 * remain data. Error answers are built on JsonResponse, and validation errors take entries already
 * rendered as JSON.
 */
#include "fake_github/http.h"

#include "base/json_writer.h"
#include "base/percent.h"
#include "base/strings.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// Names are compared without regard to case and the first match wins. An absent header and an
// empty one both give "", so use HasHeader to tell them apart.
std::string HttpRequest::Header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (EqualFold(k, name)) return v;
  }
  return "";
}

bool HttpRequest::HasHeader(std::string_view name) const {
  for (const auto& h : headers) {
    if (EqualFold(h.first, name)) return true;
  }
  return false;
}

// Takes "Bearer abc" or "token abc" in any case, skips extra blanks and returns "abc". Another
// scheme, or a value without a blank, gives "".
std::string TokenOf(std::string_view auth) {
  size_t blank = auth.find(' ');
  if (blank == std::string_view::npos) return "";
  std::string_view scheme = auth.substr(0, blank);
  if (!EqualFold(scheme, "bearer") && !EqualFold(scheme, "token")) return "";
  std::string_view token = auth.substr(blank + 1);
  while (!token.empty() && token.front() == ' ') token.remove_prefix(1);
  return std::string(token);
}

Target SplitTarget(std::string_view target) {
  // Only the first question mark separates, so "/a?b=c?d" gives "/a" and "b=c?d".
  size_t q = target.find('?');
  if (q == std::string_view::npos) return {std::string(target), ""};
  return {std::string(target.substr(0, q)), std::string(target.substr(q + 1))};
}

std::vector<std::string> PathSegments(std::string_view path) {
  std::vector<std::string> segments;
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  while (true) {
    size_t slash = path.find('/');
    // Decoding each piece after the split keeps "a%2Fb" as one segment. The result is never empty:
    // "/" gives one empty segment, and a trailing slash adds an empty one at the end.
    segments.push_back(PercentDecode(path.substr(0, slash), false));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

std::map<std::string, std::string> QueryParams(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    size_t amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    size_t eq = pair.find('=');
    std::string name = PercentDecode(pair.substr(0, eq), true);
    std::string value = eq == std::string_view::npos ? "" : PercentDecode(pair.substr(eq + 1), true);
    // emplace keeps the first value of a repeated name, so "a=1&a=2&b" gives a as "1" and b as "".
    // Pairs without a name are dropped.
    if (!name.empty()) params.emplace(std::move(name), std::move(value));
    if (amp == std::string_view::npos) break;
    query.remove_prefix(amp + 1);
  }
  return params;
}

HttpResponse JsonResponse(int status, std::string body) {
  HttpResponse res;
  res.status = status;
  res.body = std::move(body);
  return res;
}

HttpResponse GithubError(int status, std::string_view message, std::string_view doc_url) {
  JsonBuilder b;
  b.BeginObject().Key("message").String(message).Key("documentation_url").String(doc_url).EndObject();
  return JsonResponse(status, b.Take());
}

HttpResponse ValidationFailed(const std::vector<std::string>& errors, std::string_view doc_url) {
  JsonBuilder b;
  b.BeginObject().Key("message").String("Validation Failed").Key("errors").BeginArray();
  // Entries are inserted unescaped, so each must be a complete JSON value, such as the result of
  // ValidationEntry; plain text would break the body.
  for (const std::string& e : errors) b.Raw(e);
  b.EndArray().Key("documentation_url").String(doc_url).EndObject();
  return JsonResponse(422, b.Take());
}

std::string ValidationEntry(std::string_view resource, std::string_view code, std::string_view field,
                            std::string_view message) {
  JsonBuilder b;
  b.BeginObject().Key("resource").String(resource).Key("code").String(code).Key("field").String(field);
  // An empty message leaves the key out, while the other three keys are written even when empty.
  if (!message.empty()) b.Key("message").String(message);
  b.EndObject();
  return b.Take();
}

}  // namespace nw::fake_github
