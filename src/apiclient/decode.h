#pragma once
// Response decoders, their registry by media type, the media types whose
// bodies are left to the caller, and media-type parsing of Content-Type.

#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "apiclient/api.h"
#include "base/error.h"

namespace nw::apiclient {

// Fills `into` from a response body, or fails.
using responseDecoder = Status (*)(std::string_view body, const Receiver& into);

// Decoders by media type (type/subtype lower case, no parameters). Read-only.
const std::map<std::string, responseDecoder, std::less<>>& contentDecoders();

// Media types whose bodies are never decoded but left to the caller.
const std::set<std::string, std::less<>>& fileBodyContentTypes();

// Decodes the first JSON value of `body` into the described value of `into`
// (a text receiver takes a JSON string). A member of the wrong kind is
// skipped, the rest is still stored, and the first mismatch is reported; an
// empty or truncated body fails with the reader's end-of-input error. A
// receiver that is absent fails once the body has been checked.
[[nodiscard]] Status jsonDecoder(std::string_view body, const Receiver& into);

// Stores the whole body as text in a text receiver (Receiver::Text, or
// Receiver::Into on a std::string). Any other receiver fails with "The result
// argument must be a pointer to an interface".
[[nodiscard]] Status plainTextDecoder(std::string_view body, const Receiver& into);

// A parsed Content-Type value.
struct MediaType {
  std::string type;                           // "application/json"
  std::map<std::string, std::string> params;  // names lower case
};

// Parses a Content-Type value: a token or token/token (lower-cased, blanks
// around it ignored), then well-formed "; name=value" parameters (a value is a
// token or a quoted string; one trailing ";" is allowed). An empty value fails.
[[nodiscard]] Result<MediaType> ParseMediaType(std::string_view value);

// Decodes a response body of media type `mediaType` into `into` with the
// registered decoder; fails with "Decoder not found for response content type
// %s" when none is registered. Then `secrets` are redacted (scrub.h) from
// every text the receiver holds (map keys aside), also when the decoder
// failed part way, and from the error: a text that decoding unescaped may
// write a secret that the raw body did not show.
[[nodiscard]] Status decodeResp(const Response& resp, std::string_view mediaType, const Receiver& into,
                                const std::vector<std::string>& secrets);

}  // namespace nw::apiclient
