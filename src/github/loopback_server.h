#pragma once
// A scripted HTTP server on 127.0.0.1 for the operation tests (test support):
// it answers requests with canned responses in the order they were queued,
// records every request as received, and fails the running test when a
// request arrives that no canned response was queued for.

#include <httplib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "apiclient/api.h"

namespace nw::github::testing {

// One request as the server received it.
struct RecordedRequest {
  std::string method;
  std::string target;  // path and query exactly as sent (escapes kept)
  httplib::Headers headers;
  std::string body;

  // The values of header `name` (matched without regard to case), in order.
  std::vector<std::string> HeaderValues(std::string_view name) const;
};

struct CannedResponse {
  int status = 200;
  std::string body;
  std::string contentType = "application/json; charset=utf-8";
  std::vector<std::pair<std::string, std::string>> headers{};  // sent besides Content-Type
};

class LoopbackServer {
 public:
  // Starts listening on an ephemeral port of 127.0.0.1.
  LoopbackServer();
  // Stops the server; a canned response that was never asked for fails the test.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string URL(std::string_view path = "") const;
  // Queues the answer to the next request.
  void Answer(CannedResponse r);
  // The requests received so far.
  std::vector<RecordedRequest> Requests() const;

 private:
  void Handle(const httplib::Request& req, httplib::Response& res);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<CannedResponse> answers_;
  std::vector<RecordedRequest> requests_;
};

// The content of src/github/testdata/<name> (found through NW_SOURCE_DIR);
// fails the test and returns "" when it cannot be read.
std::string ReadTestdata(std::string_view name);

// The real client of the operations ("GitHub API") for `baseURL`, making one
// attempt per request so that each canned answer is asked for once (the
// client's own tests cover its retries of reads); fails the test and returns
// null when it cannot be made.
std::shared_ptr<apiclient::APIClientImpl> NewClient(const std::string& baseURL);

// A base URL at which nothing listens: a port that was bound and released.
std::string UnusedLoopbackURL();

}  // namespace nw::github::testing
