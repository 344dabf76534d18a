#pragma once
// A scripted HTTP server on 127.0.0.1 for tests (cpp-httplib, an ephemeral
// port). It answers with the routes a test registers, or else with canned
// responses in the order they were queued; it records every request as
// received and fails the running test when a request arrives that neither a
// route nor a queued response answers. Test code only.

#include <httplib.h>

#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace nw::apiclient::testing {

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
  // When the server starts serving: at once (canned responses only), or at
  // Start(), after the test registered its routes on http().
  enum class Serving { kNow, kAfterRoutes };

  // Binds an ephemeral port of 127.0.0.1.
  explicit LoopbackServer(Serving serving = Serving::kNow);
  // Stops the server; a canned response that was never asked for fails the test.
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // The routes, registered before Start().
  httplib::Server& http() { return server_; }
  // Adds the fallback to canned responses and starts serving.
  void Start();
  // Stops serving (also done on destruction).
  void Stop();

  int port() const { return port_; }
  // "http://127.0.0.1:<port>" followed by `path`.
  std::string URL(std::string_view path = "") const;
  // Queues the answer to the next request that no route takes.
  void Answer(CannedResponse r);
  // The requests received so far.
  std::vector<RecordedRequest> Requests() const;

 private:
  void AnswerFromQueue(const httplib::Request& req, httplib::Response& res);

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::deque<CannedResponse> answers_;
  std::vector<RecordedRequest> requests_;
};

// A server on 127.0.0.1 for tests of how the client uses its connections. It
// numbers the connections it accepts (from 1), keeps each open as long as its
// client does, records every request with the connection it came on, and lets
// a route end its connection once the request is read, without a byte of
// answer (DropConnection): what a server does that carried a request out and
// lost the connection before answering. Requests no route takes fail the test.
// A connection still open holds Stop() until its client closes it, so clients
// are destroyed before the server.
class ConnectionServer {
 public:
  struct Arrival {
    int connection;  // the number of the connection it came on
    RecordedRequest request;
  };

  // Binds an ephemeral port of 127.0.0.1; serving starts at Start(), after
  // the routes are registered on http().
  ConnectionServer();
  ~ConnectionServer();
  ConnectionServer(const ConnectionServer&) = delete;
  ConnectionServer& operator=(const ConnectionServer&) = delete;

  httplib::Server& http();
  void Start();
  void Stop();

  // "http://127.0.0.1:<port>" followed by `path`.
  std::string URL(std::string_view path = "") const;
  // The requests received so far, in order.
  std::vector<Arrival> Arrivals() const;
  // The connections accepted so far.
  int Connections() const;

  // Called from a route: nothing of this request's answer is sent, and its
  // connection is closed.
  static void DropConnection();

 private:
  class Server;

  std::unique_ptr<Server> server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<Arrival> arrivals_;
};

}  // namespace nw::apiclient::testing
