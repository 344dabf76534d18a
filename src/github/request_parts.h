#pragma once
// Pieces every GitHub operation shares: the headers, the escaping of path
// segments, and the composition of GitHub's error message with the client's
// error. Internal to this folder.

#include <optional>
#include <string>
#include <string_view>

#include "apiclient/api.h"
#include "base/error.h"
#include "github/github.h"

namespace nw::github::internal {

inline constexpr std::string_view kAPIVersionHeader = "X-GitHub-Api-Version";
inline constexpr std::string_view kAPIVersion = "2022-11-28";
inline constexpr std::string_view kAccept = "application/vnd.github+json";
inline constexpr std::string_view kJSONMediaType = "application/json";

// The Authorization header value for `accessToken`.
[[nodiscard]] std::string BearerAuth(std::string_view accessToken);

// `s` percent-escaped as one URL path segment (every byte but ASCII letters,
// digits and "-._~" is escaped, "/" included). Fails for "", "." and "..",
// which a joined path would read as no segment or a step up.
[[nodiscard]] Result<std::string> PathSegment(std::string_view s);

// "/repos/{owner}/{repo}" with both escaped as single segments; fails as
// PathSegment does.
[[nodiscard]] Result<std::string> RepoPath(std::string_view owner, std::string_view repo);

// The request settings every REST operation shares (API version, token,
// GitHub's media type); `body` absent means no body and no Content-Type.
[[nodiscard]] apiclient::RequestMeta RestRequest(std::string_view description, std::string_view method,
                                                 std::string path, std::string_view accessToken,
                                                 std::optional<apiclient::Value::Object> body);

// The error of a failed call: GitHub's message (capped, see
// apiclient::CapMessage), ": " and the client's error (which stays
// recognisable by identity) when the message is not empty, else the
// client's error unchanged.
[[nodiscard]] Error ComposeError(const githubErrorResp& failure, const Error& clientError);

}  // namespace nw::github::internal
