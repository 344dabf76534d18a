/*
 * Runs the fake as an HTTP server on a loopback port, with one handler for all paths. Handle sends
 * control requests under "_fake" to HandleControl and passes the others through the fault rules,
 * Answer and the request log; Write then turns the result into what cpp-httplib sends. Answer
 * checks path, headers and token before it hands over to the GraphQL or REST code. Handlers run on
 * the server's threads and reach the seeded state through store.With. Start waits until the server
 * is running, and the destructor stops it and joins its thread before Impl goes away.
 */
#include "fake_github/server.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <thread>

#include "base/format.h"
#include "base/strings.h"
#include "fake_github/control_routes.h"
#include "fake_github/graphql_resolver.h"
#include "fake_github/http.h"
#include "fake_github/rest_routes.h"

namespace nw::fake_github {

namespace {

constexpr std::string_view kDocRest = "https://docs.github.com/rest";
constexpr std::string_view kDocGraphQL = "https://docs.github.com/graphql";

// The API versions GitHub accepts in X-GitHub-Api-Version.
constexpr std::string_view kApiVersions[] = {"2022-11-28", "2026-03-10"};

constexpr std::string_view kNoUserAgent =
    "Request forbidden by administrative rules. Please make sure your request has a User-Agent header "
    "(https://docs.github.com/en/rest/overview/resources-in-the-rest-api#user-agent-required). Check "
    "https://developer.github.com for other possible causes.\n";

// Headers cpp-httplib adds to a request on its own; they were never sent.
bool IsInjectedHeader(std::string_view name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

HttpResponse PlainText(int status, std::string_view text) {
  HttpResponse res;
  res.status = status;
  res.content_type = "text/plain; charset=utf-8";
  res.body = std::string(text);
  return res;
}

}  // namespace

// Handlers and the listening thread hold a raw pointer to this object, so it must keep its address
// and outlive the thread. Moving the unique_ptr that owns it changes neither.
struct FakeGithub::Impl {
  Layout layout = Layout::kGitHubCom;
  httplib::Server http;
  StateStore store;
  FaultInjector faults;
  RequestLog log;
  // Set by Start before the thread is created and not changed afterwards, so handlers read it
  // without a lock.
  int port = 0;
  std::thread thread;
  std::mutex mu;
  std::condition_variable cv;
  // Guarded by mu; turns true once listening has ended, for whatever reason.
  bool stopped = false;

  std::string Origin() const { return Sprint("http://127.0.0.1:", port); }

  void Handle(const httplib::Request& in, httplib::Response& out) {
    HttpRequest req{.method = in.method, .target = in.target, .headers = {}, .body = in.body};
    for (const auto& [name, value] : in.headers) {
      if (!IsInjectedHeader(name)) req.headers.emplace_back(name, value);
    }
    std::vector<std::string> segments = PathSegments(SplitTarget(req.target).path);
    HttpResponse res;
    // Control requests skip the fault rules and the log, so a rule that matches everything cannot
    // block its own removal, and tests see only the traffic they caused.
    if (segments[0] == "_fake") {
      ControlTargets targets{store, faults, log, [this] { http.stop(); }};
      res = HandleControl(targets, req, {segments.begin() + 1, segments.end()});
    } else {
      std::optional<FaultRule> fault = faults.Match(req);
      // GitHub may do what was asked and lose the answer on the way back:
      // then the request takes effect before the rule delays or replaces
      // its answer.
      std::optional<HttpResponse> done;
      // Without AfterEffect or FailNodes, a rule that drops or sets a status keeps Answer from
      // being called, so the request changes nothing.
      if (fault && fault->AfterEffect) done = Answer(req, segments);
      // Single fields of a GraphQL request fail; the request goes through.
      if (fault && !fault->FailNodes.empty()) done = Answer(req, segments, fault->FailNodes);
      // Sleeps on the thread that serves this request. A rule that only delays still gives the
      // real answer afterwards.
      if (fault && fault->DelayMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(fault->DelayMs));
      if (fault && (fault->Drop || fault->Status != 0)) {
        res = FaultResponse(*fault, req);
      } else {
        res = done ? *std::move(done) : Answer(req, segments);
      }
      // Logged before the answer is written, so a client that has its answer finds the request in
      // the log. Status 0 marks a dropped one.
      log.Add(req, res.drop ? 0 : res.status);
    }
    Write(res, out);
  }

  HttpResponse Answer(const HttpRequest& req, const std::vector<std::string>& segments,
                      const std::vector<std::string>& failNodes = {}) {
    // The layout decides the paths. On Enterprise Server only /api/graphql and paths under /api/v3
    // exist; otherwise /graphql is GraphQL and everything else counts as REST.
    const bool ghes = layout == Layout::kEnterpriseServer;
    const bool is_graphql =
        ghes ? segments == std::vector<std::string>{"api", "graphql"} : segments == std::vector<std::string>{"graphql"};
    const bool is_rest =
        !is_graphql && (!ghes || (segments.size() >= 2 && segments[0] == "api" && segments[1] == "v3"));
    if (!is_rest && !is_graphql) return GithubError(404, "Not Found", kDocRest);
    if (is_graphql && req.method != "POST") return GithubError(404, "Not Found", kDocGraphQL);

    // The order of these checks decides which error a request with several problems gets: user
    // agent, then API version, then credentials.
    if (req.Header("User-Agent").empty()) return PlainText(403, kNoUserAgent);
    // Only REST requests are held to the version list, and leaving the header out is fine.
    if (is_rest && req.HasHeader("X-GitHub-Api-Version")) {
      std::string version = req.Header("X-GitHub-Api-Version");
      if (std::ranges::find(kApiVersions, version) == std::end(kApiVersions)) {
        return GithubError(400, Sprintf("API version %s is not supported.", version),
                           "https://docs.github.com/rest/overview/api-versions");
      }
    }
    std::string auth = req.Header("Authorization");
    if (auth.empty()) {
      return is_graphql ? GithubError(401, "This endpoint requires you to be authenticated.",
                                      "https://docs.github.com/graphql/guides/forming-calls-with-graphql"
                                      "#authenticating-with-graphql")
                        : GithubError(401, "Requires authentication", kDocRest);
    }
    std::string token = TokenOf(auth);
    // An Authorization header without a usable token gives an empty login, just like an unknown
    // token, and both end in "Bad credentials". Only a missing header gets the messages above.
    std::string login = store.With([&](FakeState& s) { return token.empty() ? "" : LoginForToken(s, token); });
    if (login.empty()) return GithubError(401, "Bad credentials", is_graphql ? kDocGraphQL : kDocRest);

    // Links in answers point back the way the client came in.
    std::string host = req.Header("Host");
    std::string origin = host.empty() ? Origin() : "http://" + host;
    return store.With([&](FakeState& s) {
      if (is_graphql) return HandleGraphQL(s, login, origin, req.body, failNodes);
      RestContext ctx{.api_base = ghes ? origin + "/api/v3" : origin, .web_base = origin, .login = login};
      // Drops "api" and "v3" on Enterprise Server, so /api/v3/repos/acme reaches HandleRest as
      // "repos", "acme", the same as in the other layout.
      std::vector<std::string> rest(segments.begin() + (ghes ? 2 : 0), segments.end());
      return HandleRest(s, ctx, req, rest);
    });
  }

  static void Write(const HttpResponse& res, httplib::Response& out) {
    out.status = res.status;
    std::string content_type = res.content_type;
    for (const auto& [name, value] : res.headers) {
      // The content type is passed along with the body below, so it is taken out of the headers
      // here. One given as a header wins over res.content_type.
      if (EqualFold(name, "Content-Type")) {
        content_type = value;
      } else {
        out.set_header(name, value);
      }
    }
    if (res.drop) {
      // cpp-httplib cannot close a connection before answering; announcing a
      // body and closing without sending it fails the exchange the same way
      // for the client.
      out.set_content_provider(1, content_type, [](size_t, size_t, httplib::DataSink&) { return false; });
    } else if (res.drip_ms > 0 || res.endless) {
      // Chunked, so the length never tells the client what is still to come.
      std::string body = res.body.empty() ? std::string(" ") : res.body;
      const auto drip = std::chrono::milliseconds(res.drip_ms);
      const bool endless = res.endless;
      out.set_chunked_content_provider(content_type, [body, drip, endless](size_t offset, httplib::DataSink& sink) {
        if (drip.count() > 0) std::this_thread::sleep_for(drip);
        // The offset counts all bytes sent so far. For an endless answer it wraps: with a body of
        // 3 bytes, offset 7 continues at byte 1.
        const size_t at = offset % body.size();
        if (!endless && offset >= body.size()) {
          sink.done();
          return true;
        }
        // With a delay one byte goes out per call, so the whole body takes about its size times
        // drip_ms; without one the rest of the body goes at once.
        const size_t n = drip.count() > 0 ? 1 : body.size() - at;
        // A write fails once the client has gone; that ends the answer.
        return sink.write(body.data() + at, n);
      });
    } else if (res.status != 204) {
      out.set_content(res.body, content_type);
    }
  }
};

FakeGithub::FakeGithub(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// Joining is required: destroying a std::thread that is still joinable ends the program, and the
// thread still uses Impl until it has set stopped.
FakeGithub::~FakeGithub() {
  Stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

Result<std::unique_ptr<FakeGithub>> FakeGithub::Start(Layout layout) {
  auto impl = std::make_unique<Impl>();
  impl->layout = layout;
  Impl* p = impl.get();
  auto handler = [p](const httplib::Request& req, httplib::Response& res) { p->Handle(req, res); };
  // Unlike ".", this class also matches line breaks, so no path slips past the handler.
  const std::string any = R"([\s\S]*)";
  p->http.Get(any, handler).Post(any, handler).Put(any, handler).Patch(any, handler).Delete(any, handler);
  // Like GitHub's front ends: answer without Nagle's delay, and keep a
  // client's connection open for as many requests as it sends.
  p->http.set_tcp_nodelay(true);
  p->http.set_keep_alive_max_count(100000);
  // The system picks a free port, so several fakes can run side by side.
  p->port = p->http.bind_to_any_port("127.0.0.1");
  if (p->port <= 0) return Fail("cannot bind a port on 127.0.0.1");
  p->thread = std::thread([p] {
    p->http.listen_after_bind();
    std::lock_guard<std::mutex> lock(p->mu);
    p->stopped = true;
    p->cv.notify_all();
  });
  // Made before the wait so that the failing return below also goes through the destructor, which
  // joins the thread.
  std::unique_ptr<FakeGithub> server(new FakeGithub(std::move(impl)));
  // Stop() before the accept loop runs would be lost, so wait for it.
  for (int i = 0; i < 5000 && !p->http.is_running(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!p->http.is_running()) return Fail("the server on 127.0.0.1 did not start");
  return server;
}

int FakeGithub::Port() const { return impl_->port; }

std::string FakeGithub::Origin() const { return impl_->Origin(); }

std::string FakeGithub::ApiBaseURL() const {
  return impl_->layout == Layout::kEnterpriseServer ? Origin() + "/api/v3" : Origin();
}

std::string FakeGithub::GraphQLURL() const {
  return Origin() + (impl_->layout == Layout::kEnterpriseServer ? "/api/graphql" : "/graphql");
}

Status FakeGithub::Seed(std::string_view json) {
  // Parsed before the store is touched, so input that fails to parse leaves the old state in
  // place. On success the whole state is replaced, while the log and the fault rules stay.
  Result<FakeState> parsed = ParseState(json);
  if (!parsed) return Fail(parsed.error());
  impl_->store.With([&](FakeState& s) { s = std::move(*parsed); });
  return {};
}

FakeState FakeGithub::State() {
  // Returns a copy, so later requests do not change what the caller holds.
  return impl_->store.With([](FakeState& s) { return s; });
}

std::vector<LoggedRequest> FakeGithub::Requests() const { return impl_->log.Entries(); }

void FakeGithub::ClearRequests() { impl_->log.Clear(); }

Status FakeGithub::AddFault(FaultRule rule) { return impl_->faults.Add(std::move(rule)); }

void FakeGithub::ClearFaults() { impl_->faults.Clear(); }

void FakeGithub::Wait() {
  std::unique_lock<std::mutex> lock(impl_->mu);
  // The predicate lets Wait return at once if the server has already stopped, and ignores spurious
  // wakeups.
  impl_->cv.wait(lock, [this] { return impl_->stopped; });
}

// Does not wait for the thread to finish; Wait and the destructor do that.
void FakeGithub::Stop() { impl_->http.stop(); }

}  // namespace nw::fake_github
