#include "notewright/workflow.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "base/format.h"
#include "github/review_operations.h"
#include "log/exported.h"
#include "notewright/comment_format.h"
#include "notewright/resolve.h"
#include "notewright/review_batches.h"
#include "notewright/review_posting.h"

namespace nw::notewright {

namespace gh = ::nw::github;

ClientConstructor newClient = [](std::string_view serviceName,
                                 std::string_view baseURL) -> Result<std::shared_ptr<apiclient::APIClientImpl>> {
  return apiclient::New(serviceName, baseURL);
};

namespace {

constexpr std::string_view kServiceName = "GitHub API";

// Whether some finding would become a review comment.
bool anyReviewComment(const std::vector<NotewrightIssue>& issues) {
  return std::ranges::any_of(issues, [](const NotewrightIssue& i) {
    return i.CommentType == "string" && !i.UID.empty() && !i.File.empty() && i.LineNumber != 0;
  });
}

// The number of changed files the pull request record gives, if it gives
// a plain one.
std::optional<size_t> changedFileCount(const gh::GithubPullRequest& pr) {
  const std::string& text = pr.ChangedFiles.text;
  size_t n = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, n);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return n;
}

// Where the findings lie in the pull request's diff; none when the changed
// files cannot be listed, and then every finding is posted on its own.
std::optional<DiffIndex> listDiff(apiclient::APIClientImpl& client, const State& data,
                                  const gh::GithubPullRequest& pr) {
  const auto& repo = data.Github.Repository;
  auto files =
      gh::GitHubListPullRequestFiles(client, repo.Owner.Name, repo.Name, data.Github.User.Token, repo.Pull.Number);
  if (!files) {
    log::Warnf("cannot list the changed files of pull request %d, posting review comments one by one: %s",
               repo.Pull.Number, files.error().Text());
    return std::nullopt;
  }
  std::set<std::string_view> listed;
  for (const gh::GithubPullRequestFile& f : files->Files) listed.insert(f.Filename);
  // The pull request may count files the listing left out.
  if (std::optional<size_t> changed = changedFileCount(pr); changed && *changed > listed.size()) {
    files->Complete = false;
  }
  if (!files->Complete) {
    log::Warnf(
        "the changed files of pull request %d are listed only in part (%d listed, GitHub lists at most %d): "
        "review comments on files not listed are posted one by one",
        repo.Pull.Number, listed.size(), gh::kMaxListedFiles);
  }
  return DiffIndex(*files);
}

// Where batched posting puts a review-comment finding: the first of its
// places that the diff shows (into a review), or none of them (outside the
// diff), or unknown (posted alone: GitHub decides).
struct Fit {
  DiffPlace where = DiffPlace::kOutsideDiff;
  Placement place;
};

Fit fitInDiff(const DiffIndex& diff, const std::string& file, const std::vector<Placement>& places) {
  for (const Placement& p : places) {
    if (p.startLine > 0) {
      if (diff.InOneHunk(file, p.startLine, p.line)) return {DiffPlace::kInDiff, p};
      continue;
    }
    if (DiffPlace where = diff.Where(file, p.line); where != DiffPlace::kOutsideDiff) return {where, p};
  }
  return {};
}

}  // namespace

Status createGithubReviewComments(apiclient::APIClientImpl& client, const gh::GraphQLEndpoint& endpoint,
                                  const State& data, const RunOptions& options, Writer* writer) {
  std::unique_ptr<Writer> live;
  if (!writer) {
    live = NewLiveWriter(client, endpoint, data);
    writer = live.get();
  }
  Writer& w = *writer;
  const auto& repo = data.Github.Repository;
  const std::string& owner = repo.Owner.Name;
  const std::string& token = data.Github.User.Token;
  const int64_t number = repo.Pull.Number;

  Result<gh::GithubPullRequest> pr = gh::GitHubGetPullRequest(client, owner, repo.Name, token, number);
  if (!pr) {
    const std::string& text = pr.error().Text();
    switch (pr.error().Code()) {
      case 401: return Fail(Errorf("%w: %s", authenticationFailErr(), text));
      case 403: return Fail(Errorf("%w: %s", authorizationFailErr(), text));
      default: return Fail(Errorf("Get Pull Request '%d' of '%s/%s' error: %s", number, owner, repo.Name, text));
    }
  }
  TargetCommit commit(pr->Head.SHA, options.Commit);

  ResolveScope scope{.writer = &w};
  if (options.ScopeFrom) scope.reporters = reportersOf(data.Notewright.Issues);
  auto newIssues = resolveGithubReviewComments(client, endpoint, data, scope);
  if (!newIssues) return Fail(newIssues.error());

  std::optional<DiffIndex> diff;
  if (options.BatchReview && anyReviewComment(*newIssues)) diff = listDiff(client, data, *pr);
  std::vector<Batched> batched;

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
      Status res = w.CreateIssueComment(issue.UID, table->body);
      if (!res) {
        if (IsSecondaryRateLimit(res.error())) return res;
        log::Errorf("Error while creating issue comment for for Issue Id %s: %v", issue.UID, res.error());
        continue;
      }
      if (!w.DryRun()) log::Infof("Created issue comment table for Issues Id %s", issue.UID);
    } else if (issue.CommentType == "string") {
      if (issue.File.empty()) {
        log::Debugf("The file path of issue %s:%s is empty, skipping provide review comment", issue.From, issue.UID);
        continue;
      }
      if (issue.LineNumber == 0) {
        log::Debugf("The line number of issue %s:%s is empty, skipping provide review comment", issue.From, issue.UID);
        continue;
      }
      if (issue.From.empty()) log::Warnf("an issue with empty reporter found for uid %s", issue.UID);
      // Cut with a note when GitHub would refuse it for its length.
      const std::string body = renderReviewComment(header, issue.Comment);
      std::vector<Placement> places = placementsOf(issue, options.MultiLine);
      if (diff) {
        Fit fit = fitInDiff(*diff, issue.File, places);
        // The listing shows the head's diff; on another commit only GitHub
        // can tell what lies outside its diff.
        if (fit.where == DiffPlace::kOutsideDiff && !commit.OnHead()) fit.where = DiffPlace::kUnknown;
        switch (fit.where) {
          case DiffPlace::kInDiff: batched.push_back({&issue, body, fit.place, std::move(places)}); continue;
          case DiffPlace::kOutsideDiff:
            // GitHub would refuse it: the line its refusal gives, without
            // the request (and its pause).
            log::Warnf("Error while creating PR review comment for Issue Id %s: %v", issue.UID, gh::kOutsideDiffError);
            continue;
          case DiffPlace::kUnknown: break;
        }
      }
      if (auto s = postReviewComment(w, issue, body, places, commit); !s) return s;
    }
  }
  // What the review threads hold now, for a review whose answer was lost.
  const ThreadReadBack readBack = [&] { return openThreadUIDs(client, endpoint, data, scope); };
  return postReviews(w, batched, commit, readBack);
}

int64_t notewrightWorkflow(sdk::SDKState& sdk, State& data) { return notewrightWorkflowWith(sdk, data, RunSeams{}); }

int64_t notewrightWorkflowWith(sdk::SDKState& sdk, State& data, const RunSeams& seams) {
  const RunOptions options = RunOptions::From(sdk);
  if (!data.Environment.Scan.Pull) {
    log::Info("The pipeline is not triggerd by MR/PR, skipping provide review comments");
    return 0;
  }
  if (int64_t code = verifyRequiredResources(data); code > 0) return code;

  std::string baseURL = data.Github.API.URL;
  if (baseURL.empty()) {
    log::Infof("will use default GitHub API URL %q, as \"github.api.url\" is not configured", kDefaultGitHubAPIURL);
    if (data.Network.AirGap) {
      log::Warnf("Veltrane Orvane is running in air-gapped mode, public %s APIs may not be accessible", "Github");
    }
    baseURL = kDefaultGitHubAPIURL;
  }

  auto client = seams.client ? seams.client(kServiceName, baseURL) : newClient(kServiceName, baseURL);
  if (!client) {
    log::Errorf("failed to instantiate API client: %s", client.error().Text());
    return 1;
  }
  const gh::GraphQLEndpoint endpoint = gh::GraphQLEndpointFor(baseURL);
  std::unique_ptr<Writer> writer =
      options.DryRun ? NewDryRunWriter() : NewLiveWriter(**client, endpoint, data, seams.pause);
  Status done = createGithubReviewComments(**client, endpoint, data, options, writer.get());
  if (!done) log::Error(done.error().Text());
  writer->Summarize();
  return done ? 0 : 1;
}

}  // namespace nw::notewright
