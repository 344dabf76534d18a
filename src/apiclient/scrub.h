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
#include "base/descriptor.h"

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

// Replaces with kRedacted every span of `text` that writes one of the
// secrets, each character of it as itself or escaped: a JSON \uXXXX escape
// (hex digits in either case, a surrogate pair beyond U+FFFF), a JSON short
// escape (\/, \\, \" and the control ones) or, byte by byte, %XX (either
// case); the characters of such an escape may be escaped once more (as in
// \u0025\u0036\u0037 for "g"). Repeated until no such span is left.
void RedactSecrets(std::string& text, const std::vector<std::string>& secrets);

// Redacts the secrets (as RedactSecrets does) in every text of a value
// stored as `shape` says, through its records, lists, optionals and map
// values (map keys stay as they are). A raw JSON text, which its reader
// decodes once more, is searched through one more level of escapes.
void RedactValue(const Shape& shape, void* value, const std::vector<std::string>& secrets);

// `err` with the secrets redacted from its text (as RedactSecrets does): `err`
// itself when its text holds none, otherwise an error of the redacted text
// that wraps it, so that Is() still recognises it.
Error RedactError(const Error& err, const std::vector<std::string>& secrets);

// `text` when it holds at most `limit` bytes; otherwise its first bytes (not
// splitting a UTF-8 sequence) followed by " [... cut, N bytes in all]".
std::string CapMessage(std::string_view text, size_t limit = kMaxMessageBytes);

// `url` with the user information of its authority ("user:pass@") replaced
// by kRedacted, also when the text does not parse as a URL.
std::string WithoutUserinfo(std::string_view url);

}  // namespace nw::apiclient
