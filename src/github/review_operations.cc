// The operations behind batched posting: list a pull request's changed files
// (every page) and create a review with many comments.

#include "github/review_operations.h"

#include <string>
#include <utility>

#include "base/format.h"
#include "base/json_reader.h"
#include "github/request_parts.h"

namespace nw::github {
namespace {

using apiclient::Receiver;
using apiclient::Value;

constexpr std::string_view kListFilesDesc = "List the files of a pull request";
constexpr std::string_view kCreateReviewDesc = "Create a review for a pull request";
constexpr int kFilesPerPage = 100;

// The failure body of the review endpoint. Its 422 lists the errors as plain
// strings where the other endpoints send objects, so each entry is kept as
// its JSON text and read by errorTexts.
struct reviewErrorResp {
  std::string Message;          // "message"
  std::vector<RawJSON> Errors;  // "errors"
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<reviewErrorResp>("reviewErrorResp")
                                          .Field("Message", &reviewErrorResp::Message, "message")
                                          .Field("Errors", &reviewErrorResp::Errors, "errors")
                                          .Build();
    return d;
  }
};

// The readable texts of the error entries: a string as it is, an object by
// its message (or the field it names).
std::string errorTexts(const std::vector<RawJSON>& errors) {
  std::string out;
  for (const RawJSON& raw : errors) {
    std::string text;
    if (!DecodeJSON(raw.text, text)) {
      githubErrors entry;
      if (DecodeJSON(raw.text, entry)) text = entry.Message.empty() ? entry.Field : entry.Message;
    }
    if (text.empty()) continue;
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

// `s` without blanks and tabs at either end.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool isRelParameter(std::string_view p) {
  return p.size() > 4 && (p[0] | 0x20) == 'r' && (p[1] | 0x20) == 'e' && (p[2] | 0x20) == 'l' && p[3] == '=';
}

}  // namespace

const RecordDescriptor& GithubPullRequestFile::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubPullRequestFile>("GithubPullRequestFile")
                                        .Field("Filename", &GithubPullRequestFile::Filename, "filename")
                                        .Field("Status", &GithubPullRequestFile::Status, "status")
                                        .Field("Patch", &GithubPullRequestFile::Patch, "patch")
                                        .Build();
  return d;
}

const RecordDescriptor& GithubPullRequestReview::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<GithubPullRequestReview>("GithubPullRequestReview")
                                        .Field("ID", &GithubPullRequestReview::ID, "id")
                                        .Field("State", &GithubPullRequestReview::State, "state")
                                        .Build();
  return d;
}

bool LinkHasNext(std::string_view link) {
  // <URL>; rel="next", <URL>; rel="last": the parameters of a link run from
  // its ">" to the next "<" (a URL holds no angle brackets).
  for (size_t open = link.find('<'); open != std::string_view::npos;) {
    const size_t close = link.find('>', open);
    if (close == std::string_view::npos) return false;
    open = link.find('<', close);
    std::string_view params = link.substr(close + 1, open == std::string_view::npos ? open : open - close - 1);
    while (!params.empty()) {
      const size_t end = params.find_first_of(";,");
      std::string_view p = trim(params.substr(0, end));
      params.remove_prefix(end == std::string_view::npos ? params.size() : end + 1);
      if (!isRelParameter(p)) continue;
      std::string_view value = p.substr(4);
      if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
      // rel may name several relation types separated by blanks.
      while (!value.empty()) {
        const size_t blank = value.find(' ');
        if (value.substr(0, blank) == "next") return true;
        value.remove_prefix(blank == std::string_view::npos ? value.size() : blank + 1);
      }
    }
  }
  return false;
}

Result<PullRequestFiles> GitHubListPullRequestFiles(apiclient::APIClientImpl& client, std::string_view owner,
                                                    std::string_view repo, std::string_view accessToken,
                                                    int64_t prNumber) {
  auto base = internal::RepoPath(owner, repo);
  if (!base) return Fail(Error::Wrap(kListFilesDesc, base.error()));
  const std::string path = Sprintf("%s/pulls/%d/files", *base, prNumber);

  PullRequestFiles out;
  // The page number is counted here rather than taken from the Link URL, so
  // that a next link can never send the token to another host or path.
  for (int page = 1;; ++page) {
    apiclient::RequestMeta meta = internal::RestRequest(kListFilesDesc, "GET", path, accessToken, std::nullopt);
    meta.QueryParams = {{"per_page", Value(Sprint(kFilesPerPage))}, {"page", Value(Sprint(page))}};
    std::vector<GithubPullRequestFile> files;
    githubErrorResp failure;
    apiclient::ResponseResult res = client.DoReq(std::move(meta), Receiver::Into(files), Receiver::Into(failure));
    if (!res) return Fail(internal::ComposeError(failure, res.error()));
    for (GithubPullRequestFile& f : files) out.Files.push_back(std::move(f));
    const bool next = *res && LinkHasNext((*res)->HeaderValue("Link"));
    if (!next || page == kMaxFilePages) {
      // At GitHub's limit the last page names no next one, although more
      // files may be changed.
      out.Complete = !next && out.Files.size() < kMaxListedFiles;
      return out;
    }
  }
}

Status GitHubCreatePRReview(apiclient::APIClientImpl& client, std::string_view owner, std::string_view repo,
                            std::string_view accessToken, int64_t prNumber, std::string_view commit,
                            std::string_view body, const std::vector<ReviewCommentDraft>& comments) {
  auto base = internal::RepoPath(owner, repo);
  if (!base) return Fail(Error::Wrap(kCreateReviewDesc, base.error()));
  Value::Array items;
  items.reserve(comments.size());
  for (const ReviewCommentDraft& c : comments) {
    Value::Object item{{"path", c.Path}, {"line", c.Line}, {"side", "RIGHT"}, {"body", c.Body}};
    if (c.StartLine > 0) {
      item.emplace("start_line", c.StartLine);
      item.emplace("start_side", "RIGHT");
    }
    items.emplace_back(std::move(item));
  }
  Value::Object payload{{"commit_id", std::string(commit)},
                        {"body", std::string(body)},
                        {"event", "COMMENT"},
                        {"comments", std::move(items)}};

  GithubPullRequestReview created;
  reviewErrorResp failure;
  apiclient::ResponseResult out =
      client.DoReq(internal::RestRequest(kCreateReviewDesc, "POST", Sprintf("%s/pulls/%d/reviews", *base, prNumber),
                                         accessToken, std::move(payload)),
                   Receiver::Into(created), Receiver::Into(failure));
  if (out) return {};
  githubErrorResp composed;
  composed.Message = failure.Message;
  if (std::string details = errorTexts(failure.Errors); !details.empty()) {
    composed.Message = composed.Message.empty() ? details : composed.Message + ": " + details;
  }
  return Fail(internal::ComposeError(composed, out.error()));
}

}  // namespace nw::github
