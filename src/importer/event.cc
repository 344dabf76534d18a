/*
 * Decodes an event payload into a few facts, then decides from those facts where the run's pull
 * request comes from. The private records follow the nesting of the JSON, and their descriptors
 * tie each field to its key. ReadEventFacts copies what matters out of them and drops pull
 * requests of other repositories. ChoosePullSource works on the copied facts alone; a missing or
 * bad number passes through reading and fails only there, when no flag replaces it.
 */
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
  // The descriptor is a function-local static: it is built on the first call, and the reference
  // stays valid afterwards. The records below do the same.
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Owner>("owner").Field("Login", &Owner::Login, "login").Build();
    return d;
  }
};

struct Repo {
  int64_t ID = 0;  // 0: not given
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
  std::string Sha;
  std::optional<Repo> BranchRepo;  // null when the head's repository was deleted
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Branch>("branch")
                                          .Field("Ref", &Branch::Ref, "ref")
                                          .Field("Sha", &Branch::Sha, "sha")
                                          .Field("BranchRepo", &Branch::BranchRepo, "repo")
                                          .Build();
    return d;
  }
};

struct Pull {
  // Optional so that a missing number can be told from a 0 in the payload; CheckedNumber has a
  // message for each.
  std::optional<int64_t> Number;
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

// Which member is set decides how the event is treated, not the event's name, which
// ChoosePullSource uses only to word its last reason.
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

// The number is copied unchecked, since a bad one does no harm when --pr is given.
EventPull PullFacts(const Pull& pr) { return {.number = pr.Number, .headRef = pr.Head.Ref, .headSha = pr.Head.Sha}; }

// A payload that names a pull request must name it by a number.
Result<int64_t> CheckedNumber(const EventPull& pull, std::string_view at) {
  if (!pull.number) return Fail(Errorf("%s: missing; give the pull request with --pr", at));
  if (*pull.number <= 0) {
    return Fail(Errorf("%s: %d is not a pull request number; give it with --pr", at, *pull.number));
  }
  return *pull.number;
}

}  // namespace

Result<EventFacts> ReadEventFacts(std::string_view json, std::string_view eventName) {
  Payload p;
  if (auto st = DecodeJSON(json, p); !st) return Fail(st.error());
  EventFacts out;
  out.name = std::string(eventName);
  if (p.PullRequest) out.pull = PullFacts(*p.PullRequest);
  if (p.Run) {
    const WorkflowRun& run = *p.Run;
    // Set even when the members turn out empty, so that a workflow_run stays distinct from an
    // event without one.
    WorkflowRunFacts& facts = out.run.emplace();
    facts.headBranch = run.HeadBranch;
    facts.headSha = run.HeadSha;
    if (run.HeadRepository) facts.headOwner = run.HeadRepository->RepoOwner.Login;
    const int64_t repoId = p.Repository ? p.Repository->ID : 0;
    for (const Pull& pr : run.PullRequests) {
      // An entry whose base is another repository is that repository's pull
      // request; its number means something else here.
      const int64_t base = pr.Base.BranchRepo ? pr.Base.BranchRepo->ID : 0;
      // An id of 0 means unknown, and an entry is dropped only when both ids are known and differ:
      // 186853002 against 300029405 goes, while a payload without a repository keeps its whole
      // list.
      if (repoId != 0 && base != 0 && base != repoId) continue;
      facts.pullRequests.push_back(PullFacts(pr));
    }
  }
  return out;
}

std::string ScannedSha(const EventFacts& facts) {
  // A pull request's commit is returned even when empty; there is no falling back to the run's.
  if (facts.pull) return facts.pull->headSha;
  if (facts.run) return facts.run->headSha;
  return "";
}

Result<PullSource> ChoosePullSource(const EventFacts& facts, int64_t flagNumber) {
  PullSource out;
  // The branch is settled before the number, so it is filled in even when --pr gives the number.
  // For a workflow_run, the head of the first listed pull request goes before head_branch, unless
  // it is empty.
  if (facts.pull) out.branch = facts.pull->headRef;
  if (facts.run) {
    out.branch = facts.run->headBranch;
    if (!facts.run->pullRequests.empty() && !facts.run->pullRequests.front().headRef.empty()) {
      out.branch = facts.run->pullRequests.front().headRef;
    }
  }
  // This has to come before the payload's number is checked: with --pr 9, a payload whose number
  // is missing or 0 still gives 9. A flag below 1 counts as not given.
  if (flagNumber > 0) {
    out.kind = PullSource::Kind::kNumber;
    out.number = flagNumber;
    return out;
  }
  if (facts.pull) {
    auto n = CheckedNumber(*facts.pull, "pull_request.number");
    if (!n) return Fail(n.error());
    out.kind = PullSource::Kind::kNumber;
    out.number = *n;
    return out;
  }
  if (facts.run) {
    const WorkflowRunFacts& run = *facts.run;
    // Only the first entry counts. If its number is bad the choice fails, without trying the next
    // entry or a look-up.
    if (!run.pullRequests.empty()) {
      auto n = CheckedNumber(run.pullRequests.front(), "workflow_run.pull_requests[0].number");
      if (!n) return Fail(n.error());
      out.kind = PullSource::Kind::kNumber;
      out.number = *n;
      return out;
    }
    // A look-up needs all three: when the head repository is gone the owner is empty, and the run
    // ends with the reason below.
    if (!run.headOwner.empty() && !run.headBranch.empty() && !run.headSha.empty()) {
      out.kind = PullSource::Kind::kLookUp;
      return out;
    }
    out.reason =
        "the workflow_run event names no pull request, and no head repository, branch and commit to find "
        "one by";
    return out;
  }
  // `kind` still has its default kNone here, so only the reason is filled in; having no pull
  // request is a result, not an error.
  if (facts.name.empty()) {
    out.reason = "no pull request: GITHUB_EVENT_NAME is not set (not a GitHub Actions run) and --pr is not given";
  } else {
    out.reason = Sprintf("the event %q (GITHUB_EVENT_NAME) belongs to no pull request", facts.name);
  }
  return out;
}

}  // namespace nw::importer
