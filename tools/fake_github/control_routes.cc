/*
 * Dispatches a control request on its one path segment and HTTP method, and acts on the state
 * store, the request log or the fault injector. Bodies are decoded before the store or injector is
 * touched, so malformed JSON ends in a 400 with nothing changed. State changes run inside the
 * store's With call, which also produces the dump sent back. ApplyPush holds the push logic apart
 * from HTTP and reports failure as a Status, which the handler turns into a 404.
 */
#include "fake_github/control_routes.h"

#include <algorithm>

#include "base/format.h"
#include "base/json_reader.h"
#include "base/json_writer.h"

namespace nw::fake_github {

const RecordDescriptor& PushInput::Descriptor() {
  static const RecordDescriptor d =
      RecordBuilder<PushInput>("PushInput")
          .Field("Owner", &PushInput::Owner, "owner")
          .Field("Repo", &PushInput::Repo, "repo")
          .Field("Number", &PushInput::Number, "number")
          .Field("HeadSHA", &PushInput::HeadSHA, "headSha")
          .Field("Diff", &PushInput::Diff, "diff")
          .Field("Outdate", &PushInput::Outdate, "outdate")
          .Field("OutdateOutsideDiff", &PushInput::OutdateOutsideDiff, "outdateOutsideDiff")
          .Build();
  return d;
}

Status ApplyPush(FakeState& state, const PushInput& push) {
  PullRequest* pr = FindPull(state, push.Owner, push.Repo, push.Number);
  if (pr == nullptr) return Fail(Sprintf("no pull request %s/%s#%d", push.Owner, push.Repo, push.Number));
  // Ids are checked before the first write, so a push that names an unknown thread leaves the pull
  // request as it was.
  for (const std::string& id : push.Outdate) {
    bool found = std::ranges::any_of(pr->ReviewThreads, [&](const ReviewThread& t) { return t.ID == id; });
    if (!found) return Fail(Sprintf("no review thread %q in %s/%s#%d", id, pr->Owner, pr->Repo, pr->Number));
  }
  // The old head moves to Commits and the new one takes its place: with head A, pushing B appends
  // A and sets B. An empty or unchanged SHA adds no commit.
  if (!push.HeadSHA.empty() && push.HeadSHA != pr->HeadSHA) {
    pr->Commits.push_back(pr->HeadSHA);
    pr->HeadSHA = push.HeadSHA;
  }
  // This has to come before the thread loop, because InDiff there must see the new lines. An
  // absent diff keeps the old one, while a present but empty map clears it.
  if (push.Diff) pr->Diff = *push.Diff;
  for (ReviewThread& t : pr->ReviewThreads) {
    bool listed = std::ranges::find(push.Outdate, t.ID) != push.Outdate.end();
    // Threads without a positive line number are not outdated by a diff change, only by being
    // listed.
    bool left_diff = push.OutdateOutsideDiff && t.Line > 0 && !InDiff(*pr, t.Path, t.Line);
    if (listed || left_diff) t.Outdated = true;
  }
  return {};
}

namespace {

HttpResponse Message(int status, std::string_view message) {
  JsonBuilder b;
  b.BeginObject().Key("message").String(message).EndObject();
  return JsonResponse(status, b.Take());
}

HttpResponse NoContent() {
  HttpResponse res;
  res.status = 204;
  return res;
}

template <class T>
HttpResponse Encoded(int status, const T& value) {
  Result<std::string> json = EncodeJSON(value, JsonStyle::kIndented);
  if (!json) return Message(500, json.error().Text());
  return JsonResponse(status, std::move(*json));
}

HttpResponse AddFaults(FaultInjector& faults, const std::string& body) {
  std::vector<FaultRule> rules;
  // One rule or a list of them.
  size_t first = body.find_first_not_of(" \t\r\n");
  bool is_list = first != std::string::npos && body[first] == '[';
  // A single object is decoded into one freshly added element, so the loop below treats both body
  // shapes alike.
  Status decoded = is_list ? DecodeJSON(body, rules) : DecodeJSON(body, rules.emplace_back());
  if (!decoded) return Message(400, decoded.error().Text());
  for (FaultRule& rule : rules) {
    if (Status s = faults.Add(std::move(rule)); !s) return Message(400, s.error().Text());
  }
  return Encoded(201, faults.Rules());
}

}  // namespace

HttpResponse HandleControl(ControlTargets& targets, const HttpRequest& req, const std::vector<std::string>& segments) {
  const std::string& m = req.method;
  // Zero segments or more than one give an empty name, which matches no endpoint and falls through
  // to the 404 at the end.
  const std::string what = segments.size() == 1 ? segments[0] : "";
  if (what == "state" && m == "GET") {
    return JsonResponse(200, targets.store.With([](FakeState& s) { return DumpState(s); }));
  }
  if (what == "state" && (m == "PUT" || m == "POST")) {
    Result<FakeState> parsed = ParseState(req.body);
    if (!parsed) return Message(400, parsed.error().Text());
    return JsonResponse(200, targets.store.With([&](FakeState& s) {
      s = std::move(*parsed);
      return DumpState(s);
    }));
  }
  if (what == "push" && m == "POST") {
    PushInput push;
    if (Status s = DecodeJSON(req.body, push); !s) return Message(400, s.error().Text());
    return targets.store.With([&](FakeState& s) {
      if (Status applied = ApplyPush(s, push); !applied) return Message(404, applied.error().Text());
      return JsonResponse(200, DumpState(s));
    });
  }
  if (what == "requests" && m == "GET") return Encoded(200, targets.log.Entries());
  if (what == "requests" && m == "DELETE") {
    targets.log.Clear();
    return NoContent();
  }
  if (what == "faults" && m == "GET") return Encoded(200, targets.faults.Rules());
  if (what == "faults" && m == "POST") return AddFaults(targets.faults, req.body);
  if (what == "faults" && m == "DELETE") {
    targets.faults.Clear();
    return NoContent();
  }
  if (what == "shutdown" && m == "POST") {
    // The callback may be unset. It runs before this answer is returned, so it must not block
    // until the request is finished.
    if (targets.shutdown) targets.shutdown();
    return Message(200, "stopping");
  }
  return Message(404, Sprintf("no control endpoint %s %s", m, req.target));
}

}  // namespace nw::fake_github
