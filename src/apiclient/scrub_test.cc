#include "apiclient/scrub.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace nw::apiclient {
namespace {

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
