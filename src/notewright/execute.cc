#include "notewright/execute.h"

#include <type_traits>
#include <variant>

#include "base/format.h"
#include "log/exported.h"

namespace nw::notewright {
namespace {

// Carries out one step; the error ends the run.
class StepWriter {
 public:
  StepWriter(Writer& w, TargetCommit& commit, const ThreadReadBack& readBack)
      : w_(w), commit_(commit), readBack_(readBack) {}

  Status operator()(const Note& note) {
    log::DefaultLogger().Log(note.level, note.text);
    return {};
  }

  Status operator()(const ResolveThread& step) {
    Status res = w_.ResolveThread(step.uid, step.threadID);
    // Going on under the secondary rate limit would only prolong the block.
    if (!res && EndsTheRun(res.error())) return res;
    return Resolved(step, res);
  }

  Status operator()(const ResolveThreads& step) {
    std::vector<std::string> uids, ids;
    for (const ResolveThread& t : step.threads) {
      uids.push_back(t.uid);
      ids.push_back(t.threadID);
    }
    Result<std::vector<Status>> res = w_.ResolveThreads(uids, ids);
    if (!res && EndsTheRun(res.error())) return Fail(res.error());
    // Each thread is reported as a resolution of its own would be; a thread
    // GitHub did not resolve is still open for the next run.
    Status stopped;
    for (size_t i = 0; i < step.threads.size(); ++i) {
      if (Status s = Resolved(step.threads[i], res ? (*res)[i] : Status(Fail(res.error()))); !s) stopped = s;
    }
    return stopped;
  }

  Status operator()(const UpdateComment& step) {
    if (Status res = w_.UpdateIssueComment(step.uid, step.id, step.body); !res) {
      if (Status stop = Refused(res.error()); !stop) return stop;
      return res;
    }
    if (!w_.DryRun()) log::Infof("updated issue comment %s", step.uid);
    return {};
  }

  Status operator()(const MinimizeComment& step) {
    Status res = w_.MinimizeComment(step.uid, step.id, step.nodeID);
    if (!res) {
      if (EndsTheRun(res.error())) return res;
      if (Status stop = Refused(res.error()); !stop) return stop;
      // Left visible; the next run finds the copy again and tries once more.
      log::Errorf("hide issue comment %s(%d) error: %s", step.uid, step.id, res.error().Text());
    } else if (!w_.DryRun()) {
      log::Infof("hid issue comment %s(%d) as a duplicate", step.uid, step.id);
      if (RunReport* r = w_.Report()) r->Hidden(step.uid);
    }
    return {};
  }

  Status operator()(const CreateTable& step) {
    Status res = w_.CreateIssueComment(step.uid, step.body);
    RunReport* r = w_.Report();
    if (!res) {
      if (r != nullptr) r->Refused(step.uid, res.error());
      if (r != nullptr && r->Stopped()) return Fail(RunReport::StoppedError());
      if (EndsTheRun(res.error())) return res;
      log::Errorf("Error while creating issue comment for for Issue Id %s: %v", step.uid, res.error());
    } else if (!w_.DryRun()) {
      log::Infof("Created issue comment table for Issues Id %s", step.uid);
      if (r != nullptr) r->Posted(step.uid);
    }
    return {};
  }

  Status operator()(const PostReviewComment& step) {
    if (step.outsideHeadDiff && commit_.OnHead()) {
      // GitHub refused the commit the run named, so the comment goes on the
      // head after all, whose diff does not hold it: the line GitHub's
      // refusal would give, without the request.
      log::Warnf("Error while creating PR review comment for Issue Id %s: %v", step.issue->UID,
                 ::nw::github::kOutsideDiffError);
      if (RunReport* r = w_.Report()) r->OutsideDiff(step.issue->UID, Sprint(::nw::github::kOutsideDiffError));
      return {};
    }
    return postReviewComment(w_, *step.issue, step.body, step.places, commit_);
  }

  Status operator()(const PostReviews& step) { return postReviews(w_, step.batched, commit_, readBack_); }

 private:
  // Logs and reports the outcome of resolving one thread. Returns the stop
  // error once the report has stopped the run's writes for the token (the
  // caller says it once for the run, so no line here).
  Status Resolved(const ResolveThread& step, const Status& res) {
    if (!res) {
      if (Status stop = Refused(res.error()); !stop) return stop;
      log::Errorf("resolve review comment %s error: %s", step.threadID, res.error().Text());
    } else if (!w_.DryRun()) {
      log::Infof("resolved review comment %s", step.uid);
      if (RunReport* r = w_.Report()) r->Resolved(step.uid);
    }
    return {};
  }

  // Records a refused write that posts no finding; the stop error once that
  // refusal stopped the run's writes for the token.
  Status Refused(const Error& err) {
    RunReport* r = w_.Report();
    if (r == nullptr) return {};
    r->WriteRefused(err);
    if (r->Stopped()) return Fail(RunReport::StoppedError());
    return {};
  }

  Writer& w_;
  TargetCommit& commit_;
  const ThreadReadBack& readBack_;
};

}  // namespace

Status executePlan(const Plan& plan, Writer& w, TargetCommit& commit, const ThreadReadBack& readBack) {
  StepWriter write(w, commit, readBack);
  for (const Step& step : plan.steps) {
    if (Status s = std::visit(write, step); !s) return s;
  }
  return {};
}

}  // namespace nw::notewright
