#include "notewright/workflow.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "base/format.h"
#include "log/exported.h"
#include "notewright/comment_format.h"
#include "notewright/resolve.h"

namespace nw::notewright {

namespace gh = ::nw::github;

ClientConstructor newClient = [](std::string_view serviceName, std::string_view baseURL)
    -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
  return apiclient::New(serviceName, baseURL);
};

namespace {

constexpr std::string_view kServiceName = "GitHub API";

bool ContainsIgnoringCase(std::string_view text, std::string_view part) {
  auto it = std::search(text.begin(), text.end(), part.begin(), part.end(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  });
  return it != text.end();
}

// GitHub's secondary rate limit: going on would only prolong the block. Its
// exact wording varies (429 answers, request identifiers appended), so besides
// the known text a 403/429 that names the limit counts too.
bool IsSecondaryRateLimit(const gh::StatusResult& res) {
  const std::string& text = res.Err->Text();
  if (text == apiLimitError().Text()) return true;
  return (res.StatusCode == 403 || res.StatusCode == 429) &&
         ContainsIgnoringCase(text, "secondary rate limit");
}

}  // namespace

Status createGithubReviewComments(apiclient::APIClientImpl& client,
                                  const gh::GraphQLEndpoint& endpoint, const State& data) {
  const auto& repo = data.Github.Repository;
  const std::string& owner = repo.Owner.Name;
  const std::string& token = data.Github.User.Token;
  const int64_t number = repo.Pull.Number;

  gh::PullRequestResult pr = gh::GitHubGetPullRequest(client, owner, repo.Name, token, number);
  if (pr.Err) {
    switch (pr.StatusCode) {
      case 401:
        return Fail(Errorf("%w: %s", authenticationFailErr(), pr.Err->Text()));
      case 403:
        return Fail(Errorf("%w: %s", authorizationFailErr(), pr.Err->Text()));
      default:
        return Fail(Errorf("Get Pull Request '%d' of '%s/%s' error: %s", number, owner, repo.Name,
                           pr.Err->Text()));
    }
  }
  const std::string commit = pr.PullRequest ? pr.PullRequest->Head.SHA : std::string();

  auto newIssues = resolveGithubReviewComments(client, endpoint, data);
  if (!newIssues) return Fail(newIssues.error());

  for (const NotewrightIssue& issue : *newIssues) {
    if (issue.UID.empty()) {
      log::Warnf("an issue with empty uid found from %s", issue.From);
      continue;
    }
    // A comment whose header could not be read back would be posted again on
    // every run, so a UID too long for the header is refused here.
    if (!headerCarries(issue.UID)) {
      log::Warnf("an issue with a uid of %d bytes found from %s: a comment header carries at most %d, skipping it",
                 issue.UID.size(), issue.From, kMaxHeaderUIDSize);
      continue;
    }
    const std::string header = commentHeader(issue.From, issue.UID);

    if (issue.CommentType == "table") {
      if (!isIssueTableValid(issue)) continue;
      std::optional<TableComment> table = renderTableComment(header, *issue.CommentTable);
      if (!table) {
        log::Warnf("the table of issue %s from %s does not fit a comment", issue.UID, issue.From);
        continue;
      }
      if (issue.From.empty()) log::Warnf("an issue with empty reporter found for uid %s", issue.UID);
      if (table->hiddenRows > 0) {
        log::Warnf("%d open rows of issue %s are not shown: its table comment would be too long for GitHub",
                   table->hiddenRows, issue.UID);
      }
      pauseBeforeWrite();
      gh::StatusResult res =
          gh::GitHubCreateIssueComment(client, owner, repo.Name, token, number, table->body);
      if (res.Err) {
        if (IsSecondaryRateLimit(res)) return Fail(*res.Err);
        log::Errorf("Error while creating issue comment for for Issue Id %s: %v", issue.UID, *res.Err);
        continue;
      }
      log::Infof("Created issue comment table for Issues Id %s", issue.UID);
    } else if (issue.CommentType == "string") {
      if (issue.File.empty()) {
        log::Debugf("The file path of issue %s:%s is empty, skipping provide review comment",
                    issue.From, issue.UID);
        continue;
      }
      if (issue.LineNumber == 0) {
        log::Debugf("The line number of issue %s:%s is empty, skipping provide review comment",
                    issue.From, issue.UID);
        continue;
      }
      if (issue.From.empty()) log::Warnf("an issue with empty reporter found for uid %s", issue.UID);
      // Cut with a note when GitHub would refuse it for its length.
      const std::string body = renderReviewComment(header, issue.Comment);
      pauseBeforeWrite();
      gh::StatusResult res = gh::GitHubCreatePRReviewComment(client, owner, repo.Name, token, number,
                                                             body, commit, issue.File, issue.LineNumber);
      if (res.Err) {
        if (IsSecondaryRateLimit(res)) return Fail(*res.Err);
        if (res.StatusCode == 422) {
          log::Warnf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, *res.Err);
        } else {
          log::Errorf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, *res.Err);
        }
        continue;
      }
      log::Infof("Created review comment for Issue Id %s on %s:L%d", issue.UID, issue.File,
                 issue.LineNumber);
    }
  }
  return {};
}

int64_t notewrightWorkflow(sdk::SDKState& /*sdk*/, State& data) {
  if (!data.Environment.Scan.Pull) {
    log::Info("The pipeline is not triggerd by MR/PR, skipping provide review comments");
    return 0;
  }
  if (int64_t code = verifyRequiredResources(data); code > 0) return code;

  std::string baseURL = data.Github.API.URL;
  if (baseURL.empty()) {
    log::Infof("will use default GitHub API URL %q, as \"github.api.url\" is not configured",
               kDefaultGitHubAPIURL);
    if (data.Network.AirGap) {
      log::Warnf("Veltrane Orvane is running in air-gapped mode, public %s APIs may not be accessible",
                 "Github");
    }
    baseURL = kDefaultGitHubAPIURL;
  }

  auto client = newClient(kServiceName, baseURL);
  if (!client) {
    log::Errorf("failed to instantiate API client: %s", client.error().Text());
    return 1;
  }
  if (auto s = createGithubReviewComments(**client, gh::GraphQLEndpointFor(baseURL), data); !s) {
    log::Error(s.error().Text());
    return 1;
  }
  return 0;
}

}  // namespace nw::notewright
