#pragma once
// Request body encoders and their registry, selected by the request's media
// type.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "apiclient/api.h"
#include "base/error.h"

namespace nw::apiclient {

// Turns a body value into the bytes to send, or fails.
using requestBodyEncoder = Result<std::string> (*)(const Value& body);

// Encoders by the exact media-type text (parameters included). Read-only.
const std::map<std::string, requestBodyEncoder, std::less<>>& contentEncoders();

// Compact JSON with map keys in byte order and HTML-safe escaping, followed
// by one line feed. Never fails for a Value.
[[nodiscard]] Result<std::string> jsonEncoder(const Value& body);

// "name=value" pairs joined by "&", names in byte order, both query-escaped.
// Accepts only an object whose members are all texts; anything else fails
// with "serviceapi: xWwwFormUrlEncode: value to encode must be map from
// string to string".
[[nodiscard]] Result<std::string> xWwwFormUrlEncoder(const Value& body);

// Encodes `body` with the encoder registered for `mediaType`. Errors:
// "Encoder not found for media type %s", or "Error encoding data for request"
// wrapped around the encoder's error (a byte stream cannot be encoded).
[[nodiscard]] Result<std::string> encodeReqBody(const Body& body, std::string_view mediaType);

}  // namespace nw::apiclient
