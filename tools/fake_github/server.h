#pragma once
// The fake GitHub server: plain HTTP on 127.0.0.1 with an ephemeral port,
// serving GitHub's REST routes and GraphQL endpoint over a seeded state, with
// bearer-token checking, fault injection, a request log and control
// endpoints under /_fake/. Runs on background threads, so tests can use it in
// process; the fake_github executable wraps it.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "fake_github/faults.h"
#include "fake_github/request_log.h"
#include "fake_github/state.h"

namespace nw::fake_github {

// Where the API lives: github.com serves REST at / and GraphQL at /graphql;
// GitHub Enterprise Server serves REST under /api/v3 and GraphQL at
// /api/graphql.
enum class Layout { kGitHubCom, kEnterpriseServer };

class FakeGithub {
 public:
  // Starts serving an empty state on 127.0.0.1 with a port the system picks.
  // Fails when no port can be bound or the server does not come up.
  [[nodiscard]] static Result<std::unique_ptr<FakeGithub>> Start(Layout layout);

  // Stops the server and waits for its threads.
  ~FakeGithub();
  FakeGithub(const FakeGithub&) = delete;
  FakeGithub& operator=(const FakeGithub&) = delete;

  int Port() const;
  // "http://127.0.0.1:PORT".
  std::string Origin() const;
  // The base URL a client is given: the origin, plus "/api/v3" on GitHub
  // Enterprise Server.
  std::string ApiBaseURL() const;
  // The full URL of the GraphQL endpoint.
  std::string GraphQLURL() const;

  // Replaces the state with a seed document (see ParseState).
  [[nodiscard]] Status Seed(std::string_view json);
  // A copy of the current state.
  FakeState State();
  // The GitHub requests received so far.
  std::vector<LoggedRequest> Requests() const;
  void ClearRequests();
  // Adds a fault rule (see FaultInjector::Add).
  [[nodiscard]] Status AddFault(FaultRule rule);
  // Removes every fault rule.
  void ClearFaults();

  // Blocks until the server stops (by Stop or POST /_fake/shutdown).
  void Wait();
  // Stops serving; safe to call more than once and from any thread.
  void Stop();

 private:
  struct Impl;
  explicit FakeGithub(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace nw::fake_github
