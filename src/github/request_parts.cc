#include "github/request_parts.h"

#include "base/format.h"

namespace nw::github::internal {

std::string BearerAuth(std::string_view accessToken) {
  return Sprintf("Bearer %s", accessToken);
}

Result<std::string> PathSegment(std::string_view s) {
  if (s.empty() || s == "." || s == "..") {
    return Fail(Errorf("invalid path segment %q", s));
  }
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size());
  for (unsigned char c : s) {
    const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                            (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' ||
                            c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return out;
}

Error ComposeError(const githubErrorResp& failure, const Error& clientError) {
  if (failure.Message.empty()) return clientError;
  return Errorf("%s: %w", failure.Message, clientError);
}

}  // namespace nw::github::internal
