#include "apiclient/scrub.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "apiclient/decode.h"
#include "apiclient/test_records.h"
#include "base/json_writer.h"

namespace nw::apiclient {
namespace {

using testing::ServiceError;

Request WithAuth(std::string auth, std::string url = "https://api.github.com/x") {
  Request req;
  req.URL = std::move(url);
  req.SetHeader("Authorization", std::move(auth));
  return req;
}

TEST(ScrubTest, RequestSecretsAreTheCredentialsItCarries) {
  struct Case {
    const char* name;
    Request req;
    std::vector<std::string> want;
  } cases[] = {
      {"bearer token", WithAuth("Bearer ghp_0123456789abcdef"), {"ghp_0123456789abcdef"}},
      {"token scheme, extra blanks", WithAuth("token   ghp_0123456789abcdef"), {"ghp_0123456789abcdef"}},
      {"no scheme word", WithAuth("ghp_0123456789abcdef"), {"ghp_0123456789abcdef"}},
      {"too short to search for", WithAuth("Bearer short"), {}},
      {"URL user information, longest first",
       WithAuth("Bearer ghp_0123456789abcdef", "https://x-access-token:ghs_SecretValue1@ghe.example/api/v3"),
       {"x-access-token:ghs_SecretValue1", "ghp_0123456789abcdef", "ghs_SecretValue1", "x-access-token"}},
  };
  for (const Case& c : cases) EXPECT_EQ(RequestSecrets(c.req), c.want) << c.name;
}

TEST(ScrubTest, RedactsPlainAndJSONEscapedSecrets) {
  std::string text = R"x({"message":"Bad token ghp_Tok/en12345 (ghp_Tok\/en12345)"} ghp_Tok/en12345)x";
  RedactSecrets(text, {"ghp_Tok/en12345"});
  EXPECT_EQ(text, R"x({"message":"Bad token *** (***)"} ***)x");
}

// The message of an error body as decodeResp leaves it for the caller:
// decoded, then redacted. The body itself is not scrubbed first, so what is
// redacted here was redacted after decoding.
std::string DecodedMessage(const std::string& body, const std::vector<std::string>& secrets) {
  Response resp;
  resp.Body = body;
  ServiceError failure;
  Status st = decodeResp(resp, "application/json", Receiver::Into(failure), secrets);
  EXPECT_TRUE(st) << st.error().Text() << " in " << body;
  return failure.Message;
}

// A server's error body echoing `text`.
std::string ErrorBody(std::string_view text) { return R"({"message":"Bad token )" + std::string(text) + R"( sent"})"; }

constexpr std::string_view kToken = "ghs_Tok/en+9zXk";
// U+00E4 and U+00F6 take two bytes, U+1F511 four (a surrogate pair in JSON).
constexpr std::string_view kPassword =
    "p\xC3\xA4ssw\xC3\xB6rd\xF0\x9F\x94\x91"
    "42";

// However a server writes the secret back, as long as it reads as the secret
// (once JSON-unescaped, percent-decoded or both), it is redacted both in the
// raw body and in the decoded message; texts that only look alike are kept.
TEST(ScrubTest, RedactsEveryWrittenFormOfASecret) {
  const std::vector<std::string> secrets = {std::string(kToken), std::string(kPassword)};
  struct Case {
    const char* name;
    std::string form;
    bool redacted;
    // A JSON reader replaces a byte outside valid UTF-8, so that such a
    // form is no secret once decoded.
    bool survivesDecoding = true;
  };
  const Case cases[] = {
      {"literal", std::string(kToken), true},
      {"first character as \\u", R"(\u0067hs_Tok/en+9zXk)", true},
      {"some characters as \\u, lower-case hex", R"(gh\u0073_T\u006fk/e\u006e+9\u007aXk)", true},
      {"some characters as \\u, upper-case hex", R"(gh\u0073_T\u006Fk/e\u006E+9\u007AXk)", true},
      {"every character as \\u, lower-case hex",
       R"(\u0067\u0068\u0073\u005f\u0054\u006f\u006b\u002f\u0065\u006e\u002b\u0039\u007a\u0058\u006b)", true},
      {"every character as \\u, upper-case hex",
       R"(\u0067\u0068\u0073\u005F\u0054\u006F\u006B\u002F\u0065\u006E\u002B\u0039\u007A\u0058\u006B)", true},
      {"slash escaped", R"(ghs_Tok\/en+9zXk)", true},
      {"some characters percent-encoded", "%67hs_Tok%2Fen%2b9zXk", true},
      {"every character percent-encoded, lower-case hex", "%67%68%73%5f%54%6f%6b%2f%65%6e%2b%39%7a%58%6b", true},
      {"every character percent-encoded, upper-case hex", "%67%68%73%5F%54%6F%6B%2F%65%6E%2B%39%7A%58%6B", true},
      {"mixed", R"(\u0067%68s_\u0054o%6B\/e%6E\u002B9z%58k)", true},
      {"a percent escape written in \\u escapes", R"(\u0025\u0036\u0037hs_Tok/en+9zXk)", true},
      {"escaped twice", R"(\\u0067hs_Tok\\/en+9zXk)", true},
      {"non-ASCII literal", std::string(kPassword), true},
      {"non-ASCII as \\u and a surrogate pair",
       R"(p\u00e4ssw\u00F6rd\ud83d\uDD11)"
       "42",
       true},
      {"non-ASCII percent-encoded byte by byte", "p%C3%A4ssw%c3%b6rd%F0%9F%94%9142", true},
      {"non-ASCII, one byte percent-encoded",
       "p%C3\xA4ssw\xC3\xB6rd\xF0\x9F\x94\x91"
       "42",
       true, false},
      // Near misses.
      {"another token", "ghs_Tok/en+9zXj", false},
      {"a prefix of the token", "ghs_Tok/en+9zX", false},
      {"letter case changed", "GHS_Tok/en+9zXk", false},
      {"\\U is no escape", R"(\\U0067hs_Tok/en+9zXk)", false},
      {"an escape of another character", R"(\u0068hs_Tok/en+9zXk)", false},
      {"percent escape of another byte", "%68hs_Tok/en+9zXk", false},
      {"an incomplete percent escape", "%6hs_Tok/en+9zXk", false},
      {"non-ASCII character changed",
       R"(p\u00e5ssw\u00F6rd\ud83d\uDD11)"
       "42",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string raw = ErrorBody(c.form);
    RedactSecrets(raw, secrets);
    EXPECT_EQ(raw, ErrorBody(c.redacted ? "***" : c.form));
    const std::string unredacted = DecodedMessage(ErrorBody(c.form), {});
    const bool redactedOnceDecoded = c.redacted && c.survivesDecoding;
    EXPECT_EQ(DecodedMessage(ErrorBody(c.form), secrets), redactedOnceDecoded ? "Bad token *** sent" : unredacted);
  }
}

// One character of `secret`'s random writing: as itself, percent-encoded
// byte by byte, as a JSON \u escape (a surrogate pair beyond U+FFFF) or a
// JSON short escape, in either hex case; with `depth` left, the characters
// of the escape are written so again.
std::string WriteChar(std::mt19937& rng, std::string_view bytes, char32_t cp, int depth) {
  const int form = depth == 0 ? 0 : static_cast<int>(rng() % 4);
  auto syntax = [&](char c) { return WriteChar(rng, std::string(1, c), static_cast<unsigned char>(c), depth - 1); };
  auto hex = [&](unsigned v) { return syntax((rng() % 2 ? "0123456789ABCDEF" : "0123456789abcdef")[v]); };
  auto unit = [&](unsigned u) {
    std::string out = syntax('\\') + syntax('u');
    for (int shift = 12; shift >= 0; shift -= 4) out += hex((u >> shift) & 0xF);
    return out;
  };
  char shortLetter = 0;  // the short escape's letter, where the character has one
  if (cp == '/' || cp == '"' || cp == '\\') shortLetter = static_cast<char>(cp);
  if (cp == '\n') shortLetter = 'n';
  switch (form) {
    case 1: {
      // A multi-byte character all or none: a lone byte would not survive a
      // JSON reader.
      std::string out;
      const bool some = bytes.size() == 1 || rng() % 2;
      for (char b : bytes) {
        const auto v = static_cast<unsigned char>(b);
        out += some ? syntax('%') + hex(v >> 4) + hex(v & 0xF) : std::string(1, b);
      }
      return out;
    }
    case 2:
      if (cp < 0x10000) return unit(cp);
      return unit(0xD800 + ((cp - 0x10000) >> 10)) + unit(0xDC00 + ((cp - 0x10000) & 0x3FF));
    case 3:
      if (shortLetter != 0) return syntax('\\') + syntax(shortLetter);
      return WriteChar(rng, bytes, cp, depth);
    default: return std::string(bytes);
  }
}

// A secret written character by character in random forms, up to two
// escape levels deep, between texts that no form can reach into: the raw
// text and the same text decoded from a JSON string come out with exactly
// the marker in its place.
TEST(ScrubTest, SecretWrittenInRandomFormsIsRedacted) {
  struct Char {
    const char* bytes;
    char32_t cp;
  };
  const Char alphabet[] = {{"g", 'g'},
                           {"H", 'H'},
                           {"p", 'p'},
                           {"_", '_'},
                           {"0", '0'},
                           {"9", '9'},
                           {"/", '/'},
                           {"\"", '"'},
                           {"\\", '\\'},
                           {"%", '%'},
                           {"*", '*'},
                           {"u", 'u'},
                           {"\n", '\n'},
                           {"\xC3\xA9", 0xE9},
                           {"\xE2\x82\xAC", 0x20AC},
                           {"\xF0\x9F\x98\x80", 0x1F600}};
  const std::string filler = " ;!?,()[]<>=#";
  std::mt19937 rng(20250104);
  for (int round = 0; round < 3000; ++round) {
    std::vector<Char> chars(8 + rng() % 12);
    std::string secret;
    for (Char& c : chars) {
      c = alphabet[rng() % std::size(alphabet)];
      secret += c.bytes;
    }
    auto gap = [&] {
      std::string g;
      for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) g += filler[rng() % filler.size()];
      return g;
    };
    std::string text = gap(), want = text;
    for (int n = 1 + static_cast<int>(rng() % 3); n > 0; --n) {
      for (const Char& c : chars) text += WriteChar(rng, c.bytes, c.cp, static_cast<int>(rng() % 3));
      const std::string after = gap();
      text += after;
      want += std::string(kRedacted) + after;
    }
    std::string redacted = text;
    RedactSecrets(redacted, {secret});
    ASSERT_EQ(redacted, want) << "secret " << secret << " written as " << text;

    std::string body = R"({"message":)";
    AppendJSONString(body, text);
    body += "}";
    Response resp;
    resp.Body = body;
    ServiceError failure;
    ASSERT_TRUE(decodeResp(resp, "application/json", Receiver::Into(failure), {secret})) << body;
    ASSERT_EQ(failure.Message, want) << "secret " << secret << " in " << body;
  }
}

// Whichever receiver a body is decoded into, what decodeResp leaves there
// and in its error has the secret redacted: a text, texts in a record and
// in its list, and a reader's error that quotes a map key.
TEST(ScrubTest, DecodeRespRedactsEveryTextItLeaves) {
  const std::vector<std::string> secrets = {std::string(kToken)};
  // The token once the JSON string is read.
  const std::string escaped = R"(\u0067hs_Tok\/en+9zXk)";
  struct Case {
    const char* name;
    std::string mediaType;
    std::string body;
    // Runs decodeResp into a fresh receiver; returns what it left, the
    // error's text (if any) last.
    std::function<std::vector<std::string>(const Response&)> decode;
    std::vector<std::string> want;
  };
  auto withError = [](std::vector<std::string> left, const Status& st) {
    left.push_back(st ? "<no error>" : st.error().Text());
    return left;
  };
  const Case cases[] = {
      {"a JSON string into a text",
       "application/json",
       R"("token )" + escaped + R"(")",
       [&](const Response& resp) {
         std::string text;
         Status st = decodeResp(resp, "application/json", Receiver::Text(text), secrets);
         return withError({text}, st);
       },
       {"token ***", "<no error>"}},
      {"a record and its list",
       "application/json",
       R"({"id":3,"name":")" + escaped + R"(!","tags":["a",")" + escaped + R"("]})",
       [&](const Response& resp) {
         testing::Thing thing;
         Status st = decodeResp(resp, "application/json", Receiver::Into(thing), secrets);
         std::vector<std::string> left = {thing.Name};
         left.insert(left.end(), thing.Tags.begin(), thing.Tags.end());
         return withError(left, st);
       },
       {"***!", "a", "***", "<no error>"}},
      {"a plain text percent-encoded",
       "text/plain",
       "token %67hs_Tok%2Fen%2B9zXk",
       [&](const Response& resp) {
         std::string text;
         Status st = decodeResp(resp, "text/plain", Receiver::Text(text), secrets);
         return withError({text}, st);
       },
       {"token ***", "<no error>"}},
      {"an error naming a map key",
       "application/json",
       R"({")" + escaped + R"(":"not a number"})",
       [&](const Response& resp) {
         std::map<std::string, int64_t> counts;
         Status st = decodeResp(resp, "application/json", Receiver::Into(counts), secrets);
         return withError({}, st);
       },
       {"cannot read JSON string into ***: expected a 64-bit integer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Response resp;
    resp.Body = c.body;
    EXPECT_EQ(c.decode(resp), c.want);
  }
}

// Whatever surrounds the secrets, and however they overlap, none is left.
TEST(ScrubTest, NoSecretSurvivesRedaction) {
  std::mt19937 rng(20240611);
  const std::vector<std::string> secretPool = {"ghp_AAAAAAAA", "aaaaaaaaaa", "ab*ab*ab*", "********x", "tok\"en\\99"};
  const std::string alphabet = "a*b\\\"/_ghpAxt9";
  for (int round = 0; round < 2000; ++round) {
    std::vector<std::string> secrets;
    for (const std::string& s : secretPool) {
      if (rng() % 2) secrets.push_back(s);
    }
    std::string text;
    const int pieces = static_cast<int>(rng() % 12);
    for (int i = 0; i < pieces; ++i) {
      if (!secrets.empty() && rng() % 2) {
        const std::string& s = secrets[rng() % secrets.size()];
        // A whole secret, or a piece of one, so that pieces meet.
        text += rng() % 3 ? s : s.substr(rng() % s.size());
      } else {
        for (int k = static_cast<int>(rng() % 4); k > 0; --k) text += alphabet[rng() % alphabet.size()];
      }
    }
    std::string redacted = text;
    RedactSecrets(redacted, secrets);
    for (const std::string& s : secrets) {
      EXPECT_EQ(redacted.find(s), std::string::npos) << "secret " << s << " in " << redacted << " from " << text;
    }
    if (secrets.empty()) {
      EXPECT_EQ(redacted, text);
    }
  }
}

// A capped text is a prefix of the text on a UTF-8 sequence boundary, at
// most `limit` bytes long, followed by the note; a text within the limit is
// kept whole.
TEST(ScrubTest, CapMessageCutsOnACharacterBoundaryAndSaysSo) {
  std::mt19937 rng(7);
  const std::vector<std::string> chars = {"a", "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", " "};
  for (int round = 0; round < 500; ++round) {
    std::string text;
    const size_t n = rng() % 60;
    for (size_t i = 0; i < n; ++i) text += chars[rng() % chars.size()];
    const size_t limit = 1 + rng() % 40;
    const std::string capped = CapMessage(text, limit);
    if (text.size() <= limit) {
      EXPECT_EQ(capped, text);
      continue;
    }
    const std::string note = " [... cut, " + std::to_string(text.size()) + " bytes in all]";
    ASSERT_TRUE(capped.ends_with(note)) << capped;
    const std::string kept = capped.substr(0, capped.size() - note.size());
    EXPECT_LE(kept.size(), limit);
    EXPECT_TRUE(text.starts_with(kept));
    EXPECT_GT(kept.size() + 4, limit) << "cut more than one character too early";
    // The next byte of the text starts a character.
    EXPECT_NE(static_cast<unsigned char>(text[kept.size()]) & 0xC0, 0x80);
  }
}

TEST(ScrubTest, WithoutUserinfoHidesTheUserInformationOfAnyURLText) {
  struct Case {
    const char* url;
    const char* want;
  } cases[] = {
      {"https://api.github.com/repos", "https://api.github.com/repos"},
      {"http://user:pass@host/", "http://***@host/"},
      {"https://x-access-token:ghp_T@ghe.example/api/v3?q=a@b", "https://***@ghe.example/api/v3?q=a@b"},
      {"https://a@b:c@bad host/", "https://***@bad host/"},
      {"user:pass@host", "***@host"},
      {"https://host/path@x", "https://host/path@x"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(WithoutUserinfo(c.url), c.want) << c.url;
}

}  // namespace
}  // namespace nw::apiclient
