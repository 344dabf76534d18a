#include "github/refusals.h"

#include <algorithm>

#include "apiclient/api.h"
#include "base/descriptor.h"
#include "base/json_reader.h"
#include "base/strings.h"
#include "github/github.h"

namespace nw::github {

namespace {

// A 422 body of either shape: "errors" as objects (review comments) or as
// plain texts (reviews), each kept as its JSON text.
struct refusalBody {
  std::vector<RawJSON> Errors;  // "errors"
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<refusalBody>("refusalBody").Field("Errors", &refusalBody::Errors, "errors").Build();
    return d;
  }
};

// Whether one of `texts` holds `word` (lower case) in any letter case.
bool anyMentions(const std::vector<std::string>& texts, std::string_view word) {
  return std::ranges::any_of(texts, [&](const std::string& t) { return ContainsFold(t, word); });
}

}  // namespace

std::vector<std::string> RefusalTexts(const Error& err) {
  std::vector<std::string> out;
  if (err.Code() != 422) return out;
  std::shared_ptr<apiclient::Response> res = apiclient::ResponseOf(err);
  refusalBody body;
  if (!res || !DecodeJSON(res->Body, body)) return out;
  for (const RawJSON& raw : body.Errors) {
    std::string text;
    if (DecodeJSON(raw.text, text)) {
      out.push_back(std::move(text));
      continue;
    }
    githubErrors entry;
    if (!DecodeJSON(raw.text, entry)) continue;
    if (!entry.Field.empty()) out.push_back(entry.Field);
    if (!entry.Message.empty()) out.push_back(entry.Message);
  }
  return out;
}

bool CommitRefused(const Error& err) { return anyMentions(RefusalTexts(err), "commit"); }

bool PlacementRefused(const Error& err) {
  if (err.Code() != 422) return false;
  // The outside-the-diff error of a review comment keeps no answer.
  if (err.Text() == kOutsideDiffError) return true;
  const std::vector<std::string> texts = RefusalTexts(err);
  return !anyMentions(texts, "commit") && (anyMentions(texts, "line") || anyMentions(texts, "hunk"));
}

}  // namespace nw::github
