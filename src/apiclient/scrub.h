#pragma once
// Outside text on its way into the program's messages. Servers and proxies
// may echo whatever they were sent, the access token included, and may send
// texts of any length; what the client hands on is cleaned here, in one
// place, before anything can print it.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/request.h"

namespace nw::apiclient {

// What stands in a message where a secret or a URL's user information was.
inline constexpr std::string_view kRedacted = "***";

// The longest text (in bytes) that an error message of a server carries into
// the program's messages; longer texts are cut (see CapMessage).
inline constexpr size_t kMaxMessageBytes = 4096;

// Secrets shorter than this are not searched for: they would match ordinary
// words. Real access tokens are 40 characters and more.
inline constexpr size_t kMinSecretBytes = 8;

// The secrets a request carries: the credential of its Authorization header
// (the value after the scheme word) and the user information of its URL.
std::vector<std::string> RequestSecrets(const Request& req);

// Replaces every occurrence of each secret in `text` (also in its
// JSON-escaped form) with kRedacted.
void RedactSecrets(std::string& text, const std::vector<std::string>& secrets);

// `text` when it holds at most `limit` bytes; otherwise its first bytes (not
// splitting a UTF-8 sequence) followed by " [... cut, N bytes in all]".
std::string CapMessage(std::string_view text, size_t limit = kMaxMessageBytes);

// `url` with the user information of its authority ("user:pass@") replaced
// by kRedacted, also when the text does not parse as a URL.
std::string WithoutUserinfo(std::string_view url);

}  // namespace nw::apiclient
