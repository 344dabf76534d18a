// The whole input is an HTTP response body, decoded as the API client decodes
// bodies (keep going after a member of the wrong kind) into every record the
// GitHub operations read: a pull request, GitHub's error body, the answer to a
// created review comment, a REST list of issue comments, and the three GraphQL
// answers. Beyond not crashing:
//  - a body that decodes strictly must be one valid JSON document, and must
//    decode the same way when keeping going (the lenient mode may only add
//    results, never change them);
//  - a record that decoded without error must survive its own encoding.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/descriptor.h"
#include "base/json_reader.h"
#include "base/json_writer.h"
#include "fuzz/property.h"
#include "github/github.h"
#include "github/graphql_records.h"

namespace {

using namespace nw::github;
using nw::RecordBuilder;
using nw::RecordDescriptor;

std::string MustEncode(const auto& value, std::string_view what) {
  auto text = nw::EncodeJSON(value, nw::JsonStyle::kCompact);
  if (!text) nw::fuzz::Violated(nw::Sprintf("%s decoded but does not encode: %s", what, text.error().Text()));
  return *text;
}

// Decodes `body` into a fresh T both ways and checks the two properties above.
template <class T>
void Check(std::string_view body, std::string_view what) {
  T kept{};
  const nw::Status keptStatus = nw::DecodeJSON(body, kept, nw::DecodeMode::kKeepGoing);

  T strict{};
  if (nw::DecodeJSON(body, strict, nw::DecodeMode::kStrict)) {
    if (auto valid = nw::fuzz::ValidJSONText(body); !valid) {
      nw::fuzz::Violated(
          nw::Sprintf("%s decodes strictly from a body that is not valid JSON: %s", what, valid.error().Text()), body);
    }
    if (!keptStatus) {
      nw::fuzz::Violated(
          nw::Sprintf("%s decodes strictly but not when keeping going: %s", what, keptStatus.error().Text()));
    }
    const std::string a = MustEncode(kept, what);
    const std::string b = MustEncode(strict, what);
    if (a != b) nw::fuzz::Violated(nw::Sprintf("%s: the two decoding modes disagree", what), a, b);
  }
  if (!keptStatus) return;

  const std::string encoded = MustEncode(kept, what);
  T again{};
  if (auto st = nw::DecodeJSON(encoded, again, nw::DecodeMode::kStrict); !st) {
    nw::fuzz::Violated(nw::Sprintf("%s: its own encoding does not decode: %s", what, st.error().Text()), encoded);
  }
  const std::string reencoded = MustEncode(again, what);
  if (reencoded != encoded) nw::fuzz::Violated(nw::Sprintf("%s: encoding is not stable", what), reencoded, encoded);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view body(reinterpret_cast<const char*>(data), size);
  Check<GithubPullRequest>(body, "pull request");
  Check<githubErrorResp>(body, "error body");
  Check<GithubPRReviewComment>(body, "created review comment");
  Check<std::vector<GithubIssueComment>>(body, "issue comment list");
  Check<graphqlAnswer<GithubReviewThreadResponse>>(body, "review thread answer");
  Check<graphqlAnswer<issueCommentResponse>>(body, "issue comment answer");
  Check<graphqlAnswer<resolveResponse>>(body, "resolve answer");
  return 0;
}
