/*
 * Builds the inputs of a GitHub request and the error of a failed one. An operation first obtains
 * its base path from RepoPath, which stops at the first bad name, then hands the extended path to
 * RestRequest, and after a failure passes the decoded body to ComposeError. The functions share no
 * state.
 */
#include "github/request_parts.h"

#include "apiclient/scrub.h"
#include "base/format.h"
#include "base/percent.h"

namespace nw::github::internal {

std::string BearerAuth(std::string_view accessToken) { return Sprintf("Bearer %s", accessToken); }

Result<std::string> PathSegment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") {
    return Fail(Errorf("invalid path segment %q", s));
  }
  return PercentEncode(s);
}

Result<std::string> RepoPath(std::string_view owner, std::string_view repo) {
  auto o = PathSegment(owner);
  if (!o) return Fail(o.error());
  auto r = PathSegment(repo);
  if (!r) return Fail(r.error());
  return Sprintf("/repos/%s/%s", *o, *r);
}

apiclient::RequestMeta RestRequest(std::string_view description, std::string_view method, std::string path,
                                   std::string_view accessToken, std::optional<apiclient::Value::Object> body) {
  apiclient::RequestMeta m;
  m.Description = std::string(description);
  m.Method = std::string(method);
  m.Path = std::move(path);
  m.Headers = {{std::string(kAPIVersionHeader), std::string(kAPIVersion)}, {"Authorization", BearerAuth(accessToken)}};
  m.AcceptContentTypes = {std::string(kAccept)};
  // Presence decides, not content: an object without keys still sets a media type and a body.
  if (body) {
    m.MediaType = std::string(kJSONMediaType);
    m.BodyContent = apiclient::Value(std::move(*body));
  }
  return m;
}

Error ComposeError(const githubErrorResp& failure, const Error& clientError) {
  // A body without a message, or no body, leaves Message empty; returning early avoids a text that
  // starts with ": ".
  if (failure.Message.empty()) return clientError;
  // A server may send a message of any length; a log line carries a few KB.
  return Errorf("%s: %w", apiclient::CapMessage(failure.Message), clientError);
}

}  // namespace nw::github::internal
