/*
 * Keeps an ordered list of fault rules and builds the answers they give. Add completes and checks
 * a rule before storing it, Match counts a request against the stored rules and hands out a copy
 * of the one that applies, and FaultResponse turns such a copy into a response without going back
 * to the injector. Delay, afterEffect and failNodes are not acted on here; they travel in the copy
 * for the caller. One mutex guards the list together with the counters inside its rules.
 */
#include "fake_github/faults.h"

#include "base/format.h"
#include "base/json_writer.h"

namespace nw::fake_github {

const RecordDescriptor& FaultRule::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<FaultRule>("FaultRule")
                                        .Field("Method", &FaultRule::Method, "method")
                                        .Field("Path", &FaultRule::Path, "path")
                                        .Field("BodyContains", &FaultRule::BodyContains, "bodyContains")
                                        .Field("Preset", &FaultRule::Preset, "preset")
                                        .Field("Status", &FaultRule::Status, "status")
                                        .Field("Body", &FaultRule::Body, "body")
                                        .Field("Headers", &FaultRule::Headers, "headers")
                                        .Field("DelayMs", &FaultRule::DelayMs, "delayMs")
                                        .Field("Drop", &FaultRule::Drop, "drop")
                                        .Field("DripMs", &FaultRule::DripMs, "dripMs")
                                        .Field("Endless", &FaultRule::Endless, "endless")
                                        .Field("AfterEffect", &FaultRule::AfterEffect, "afterEffect")
                                        .Field("FailNodes", &FaultRule::FailNodes, "failNodes")
                                        .Field("Nth", &FaultRule::Nth, "nth")
                                        .Field("Times", &FaultRule::Times, "times")
                                        .Field("Seen", &FaultRule::Seen, "seen")
                                        .Field("Fired", &FaultRule::Fired, "fired")
                                        .Build();
  return d;
}

bool GlobMatch(std::string_view pattern, std::string_view text) {
  // Greedy matching with one backtrack point, enough for "*" alone.
  size_t p = 0, t = 0, star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    // The star is tested before the literal case; otherwise a "*" in the text would use up the
    // pattern's star as one plain character.
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Lets the latest star swallow one more character and retries after it. "*ab" on "aab" fails
      // at the second "a", restarts with t = 1 and then matches.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

Status FaultInjector::Add(FaultRule rule) {
  // The preset is filled in before the checks, so they see its 403. It sets only what the rule
  // left open: a preset with status 500 keeps 500.
  if (rule.Preset == "secondary-rate-limit") {
    if (rule.Status == 0) rule.Status = 403;
    if (rule.Body.empty()) {
      JsonBuilder b;
      b.BeginObject()
          .Key("message")
          .String(kSecondaryRateLimitMessage)
          .Key("documentation_url")
          .String("https://docs.github.com/rest/overview/rate-limits-for-the-rest-api#about-secondary-rate-limits")
          .EndObject();
      rule.Body = b.Take();
    }
  } else if (!rule.Preset.empty()) {
    return Fail(Sprintf("unknown fault preset %q (known: \"secondary-rate-limit\")", rule.Preset));
  }
  if (rule.Status == 0 && !rule.Drop && rule.DelayMs <= 0 && rule.FailNodes.empty()) {
    return Fail("a fault needs a status, a preset, a delay, drop or failNodes");
  }
  // A preset counts as a status here, so a preset together with failNodes is refused.
  if (!rule.FailNodes.empty() && (rule.Status != 0 || rule.Drop || rule.AfterEffect)) {
    return Fail("failNodes lets the request through: it takes no status, drop or afterEffect");
  }
  if (rule.Status != 0 && (rule.Status < 100 || rule.Status > 599)) {
    return Fail(Sprintf("fault status %d is not an HTTP status", rule.Status));
  }
  if (rule.Nth < 0 || rule.Times < 0 || rule.DelayMs < 0 || rule.DripMs < 0) {
    return Fail("nth, times, delayMs and dripMs cannot be negative");
  }
  if ((rule.DripMs > 0 || rule.Endless) && rule.Status == 0) return Fail("dripMs and endless need a status");
  // Both counters have JSON keys, so a posted rule may carry old counts; it starts from zero
  // regardless.
  rule.Seen = rule.Fired = 0;
  std::lock_guard<std::mutex> lock(mu_);
  rules_.push_back(std::move(rule));
  return {};
}

void FaultInjector::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  rules_.clear();
}

std::vector<FaultRule> FaultInjector::Rules() const {
  std::lock_guard<std::mutex> lock(mu_);
  return rules_;
}

std::optional<FaultRule> FaultInjector::Match(const HttpRequest& req) {
  std::string path = SplitTarget(req.target).path;
  std::lock_guard<std::mutex> lock(mu_);
  std::optional<FaultRule> chosen;
  for (FaultRule& rule : rules_) {
    if (!rule.Method.empty() && rule.Method != req.method) continue;
    if (!rule.Path.empty() && !GlobMatch(rule.Path, path)) continue;
    if (!rule.BodyContains.empty() && req.body.find(rule.BodyContains) == std::string::npos) continue;
    // Seen rises even when an earlier rule has been chosen, while Fired rises only for the chosen
    // one. With a first rule of times 1 and a second of nth 1, the first request uses up the
    // second rule's turn, and it never fires.
    ++rule.Seen;
    bool applies = (rule.Nth == 0 || rule.Seen == rule.Nth) && (rule.Times == 0 || rule.Fired < rule.Times);
    if (applies && !chosen) {
      ++rule.Fired;
      // Copied after Fired was raised, so the copy holds its own number: the first answer has
      // "{{n}}" as 1.
      chosen = rule;
    }
  }
  return chosen;
}

namespace {

void ReplaceAll(std::string& text, std::string_view what, std::string_view with) {
  // The search resumes behind the inserted text, so a replacement that contains `what` cannot loop
  // forever. `what` must not be empty.
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size())) {
    text.replace(at, what.size(), with);
  }
}

}  // namespace

HttpResponse FaultResponse(const FaultRule& rule, const HttpRequest& req) {
  HttpResponse res;
  // Status 0 gets here with a rule that only drops the connection; 200 is then a mere filler.
  res.status = rule.Status != 0 ? static_cast<int>(rule.Status) : 200;
  res.body = rule.Body;
  ReplaceAll(res.body, "{{n}}", std::to_string(rule.Fired));
  ReplaceAll(res.body, "{{token}}", TokenOf(req.Header("Authorization")));
  res.drop = rule.Drop;
  res.drip_ms = rule.DripMs;
  res.endless = rule.Endless;
  for (const auto& [k, v] : rule.Headers) res.headers.emplace_back(k, v);
  return res;
}

}  // namespace nw::fake_github
