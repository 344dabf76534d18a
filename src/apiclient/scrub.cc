#include "apiclient/scrub.h"

#include <algorithm>
#include <optional>

#include "base/format.h"

namespace nw::apiclient {
namespace {

void AddSecret(std::vector<std::string>& secrets, std::string_view s) {
  if (s.size() < kMinSecretBytes) return;
  if (std::find(secrets.begin(), secrets.end(), s) == secrets.end()) secrets.emplace_back(s);
}

// Replaces `what` until none is left: a replacement next to the rest of the
// text may form the secret anew when it holds the marker's characters. Each
// replacement shortens the text, so this ends.
bool ReplaceAll(std::string& text, std::string_view what) {
  bool replaced = false;
  size_t from = 0;
  for (size_t at; (at = text.find(what, from)) != std::string::npos;) {
    text.replace(at, what.size(), kRedacted);
    replaced = true;
    from = at >= what.size() ? at - what.size() + 1 : 0;
  }
  return replaced;
}

// `s` as it appears inside a JSON string when escaped the usual way.
std::string JSONEscaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '/': out += "\\/"; break;
      default: out += c;
    }
  }
  return out;
}

// The user information of a URL text: what stands between "//" (or the
// start) and the last "@" before the path, query or fragment.
struct Userinfo {
  size_t begin = 0;
  size_t end = 0;  // the position of "@"
};

std::optional<Userinfo> FindUserinfo(std::string_view url) {
  size_t begin = url.find("://");
  begin = begin == std::string_view::npos ? 0 : begin + 3;
  size_t stop = url.find_first_of("/?#", begin);
  if (stop == std::string_view::npos) stop = url.size();
  size_t at = url.substr(0, stop).rfind('@');
  if (at == std::string_view::npos || at < begin) return std::nullopt;
  return Userinfo{begin, at};
}

}  // namespace

std::vector<std::string> RequestSecrets(const Request& req) {
  std::vector<std::string> secrets;
  for (const std::string& auth : req.Values("Authorization")) {
    std::string_view v = auth;
    // "Bearer TOKEN", "token TOKEN", "Basic BASE64": the credential follows
    // the scheme word; a value without one is all credential.
    if (size_t blank = v.find(' '); blank != std::string_view::npos) v.remove_prefix(blank + 1);
    while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
    AddSecret(secrets, v);
  }
  if (std::optional<Userinfo> u = FindUserinfo(req.URL)) {
    std::string_view info = std::string_view(req.URL).substr(u->begin, u->end - u->begin);
    AddSecret(secrets, info);
    if (size_t colon = info.find(':'); colon != std::string_view::npos) {
      AddSecret(secrets, info.substr(0, colon));
      AddSecret(secrets, info.substr(colon + 1));
    }
  }
  // Longer first, so a secret that holds another is replaced whole.
  std::sort(secrets.begin(), secrets.end(),
            [](const std::string& a, const std::string& b) { return a.size() > b.size(); });
  return secrets;
}

void RedactSecrets(std::string& text, const std::vector<std::string>& secrets) {
  // Again until nothing changes: replacing one secret may form another.
  for (bool again = true; again;) {
    again = false;
    for (const std::string& s : secrets) {
      // Each replacement must shorten the text, or this would not end.
      if (s.size() <= kRedacted.size()) continue;
      again = ReplaceAll(text, s) || again;
      if (std::string escaped = JSONEscaped(s); escaped != s) again = ReplaceAll(text, escaped) || again;
    }
  }
}

std::string CapMessage(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  size_t cut = limit;
  // Back up to the first byte of a UTF-8 sequence.
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return Sprintf("%s [... cut, %d bytes in all]", text.substr(0, cut), static_cast<int64_t>(text.size()));
}

std::string WithoutUserinfo(std::string_view url) {
  std::optional<Userinfo> u = FindUserinfo(url);
  if (!u) return std::string(url);
  std::string out(url.substr(0, u->begin));
  out += kRedacted;
  out += url.substr(u->end);
  return out;
}

}  // namespace nw::apiclient
