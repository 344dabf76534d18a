#include "importer/event.h"

#include <optional>

#include "base/descriptor.h"
#include "base/format.h"
#include "base/json_reader.h"

namespace nw::importer {

namespace {

// The members of GitHub's event payloads that the run's pull request
// depends on.
struct Owner {
  std::string Login;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Owner>("owner").Field("Login", &Owner::Login, "login").Build();
    return d;
  }
};

struct Repo {
  int64_t ID = 0;
  Owner RepoOwner;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Repo>("repository")
                                          .Field("ID", &Repo::ID, "id")
                                          .Field("RepoOwner", &Repo::RepoOwner, "owner")
                                          .Build();
    return d;
  }
};

struct Branch {
  std::string Ref;
  std::optional<Repo> BranchRepo;  // null when the head's repository was deleted
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Branch>("branch")
                                          .Field("Ref", &Branch::Ref, "ref")
                                          .Field("BranchRepo", &Branch::BranchRepo, "repo")
                                          .Build();
    return d;
  }
};

struct Pull {
  int64_t Number = 0;
  Branch Head;
  Branch Base;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Pull>("pullRequest")
                                          .Field("Number", &Pull::Number, "number")
                                          .Field("Head", &Pull::Head, "head")
                                          .Field("Base", &Pull::Base, "base")
                                          .Build();
    return d;
  }
};

struct WorkflowRun {
  std::string HeadBranch;
  std::string HeadSha;
  std::optional<Repo> HeadRepository;
  std::vector<Pull> PullRequests;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<WorkflowRun>("workflowRun")
                                          .Field("HeadBranch", &WorkflowRun::HeadBranch, "head_branch")
                                          .Field("HeadSha", &WorkflowRun::HeadSha, "head_sha")
                                          .Field("HeadRepository", &WorkflowRun::HeadRepository, "head_repository")
                                          .Field("PullRequests", &WorkflowRun::PullRequests, "pull_requests")
                                          .Build();
    return d;
  }
};

struct Payload {
  std::optional<Pull> PullRequest;
  std::optional<WorkflowRun> Run;
  std::optional<Repo> Repository;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Payload>("event")
                                          .Field("PullRequest", &Payload::PullRequest, "pull_request")
                                          .Field("Run", &Payload::Run, "workflow_run")
                                          .Field("Repository", &Payload::Repository, "repository")
                                          .Build();
    return d;
  }
};

}  // namespace

Result<EventFacts> ReadEventFacts(std::string_view json, std::string_view eventName) {
  Payload p;
  if (auto st = DecodeJSON(json, p); !st) return Fail(st.error());
  EventFacts out;
  out.name = std::string(eventName);
  const int64_t repoId = p.Repository ? p.Repository->ID : 0;
  if (p.PullRequest) {
    const Pull& pr = *p.PullRequest;
    out.number = pr.Number;
    out.headRef = pr.Head.Ref;
  }
  if (p.Run) {
    const WorkflowRun& run = *p.Run;
    out.workflowRun = true;
    out.run.headBranch = run.HeadBranch;
    out.run.headSha = run.HeadSha;
    if (run.HeadRepository) out.run.headOwner = run.HeadRepository->RepoOwner.Login;
    for (const Pull& pr : run.PullRequests) {
      // An entry whose base is another repository is that repository's pull
      // request; its number means something else here.
      const int64_t base = pr.Base.BranchRepo ? pr.Base.BranchRepo->ID : 0;
      if (repoId != 0 && base != 0 && base != repoId) continue;
      if (pr.Number <= 0) continue;
      if (out.run.pullRequests.empty()) out.run.firstHeadRef = pr.Head.Ref;
      out.run.pullRequests.push_back(pr.Number);
    }
  }
  return out;
}

PullSource ChoosePullSource(const EventFacts& facts, int64_t flagNumber) {
  PullSource out;
  if (flagNumber > 0) {
    out.kind = PullSource::Kind::kNumber;
    out.number = flagNumber;
    out.branch = facts.workflowRun ? facts.run.headBranch : facts.headRef;
    return out;
  }
  if (facts.number > 0) {
    out.kind = PullSource::Kind::kNumber;
    out.number = facts.number;
    out.branch = facts.headRef;
    return out;
  }
  if (facts.workflowRun) {
    const WorkflowRunFacts& run = facts.run;
    out.branch = run.headBranch;
    if (!run.pullRequests.empty()) {
      out.kind = PullSource::Kind::kNumber;
      out.number = run.pullRequests.front();
      if (!run.firstHeadRef.empty()) out.branch = run.firstHeadRef;
      return out;
    }
    if (!run.headOwner.empty() && !run.headBranch.empty() && !run.headSha.empty()) {
      out.kind = PullSource::Kind::kLookUp;
      return out;
    }
    out.reason =
        "the workflow_run event names no pull request, and no head repository, branch and commit to find "
        "one by";
    return out;
  }
  if (facts.name.empty()) {
    out.reason = "no pull request: GITHUB_EVENT_NAME is not set (not a GitHub Actions run) and --pr is not given";
  } else {
    out.reason = Sprintf("the event %q (GITHUB_EVENT_NAME) belongs to no pull request", facts.name);
  }
  return out;
}

}  // namespace nw::importer
