/*
 * Runs two HTTP servers for tests, each on its own thread and a port bound in the constructor, so
 * URL() works before serving starts. In both, Start() adds catch-all routes and waits until the
 * server runs, and a post-routing handler records requests under the mutex. LoopbackServer falls
 * back to a queue of canned answers. ConnectionServer serves each accepted socket itself and
 * shares a thread-local Connection with the routes, which lets a route cut its own connection.
 */
#include "apiclient/loopback_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "base/strings.h"

namespace nw::apiclient::testing {

std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (EqualFold(k, name)) out.push_back(v);
  }
  return out;
}

LoopbackServer::LoopbackServer(Serving serving) {
  port_ = server_.bind_to_any_port("127.0.0.1");
  // Every request is recorded before its answer is sent, whoever answers it.
  server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(RecordedRequest{req.method, req.target, req.headers, req.body});
  });
  if (serving == Serving::kNow) Start();
}

LoopbackServer::~LoopbackServer() {
  // Stopping first ends the serving thread, so the queue is judged only after requests have
  // stopped taking answers from it.
  Stop();
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " canned response(s) never requested";
}

void LoopbackServer::Start() {
  // cpp-httplib tries routes in the order they were registered, so these catch-alls must come
  // after the test's own. A route added later for one of these methods would not be reached.
  auto fallback = [this](const httplib::Request& req, httplib::Response& res) { AnswerFromQueue(req, res); };
  server_.Get(".*", fallback);
  server_.Post(".*", fallback);
  server_.Patch(".*", fallback);
  server_.Put(".*", fallback);
  server_.Delete(".*", fallback);
  // listen_after_bind() blocks until stop(), hence the thread. The wait that follows keeps a
  // client, or an early Stop(), from getting ahead of the running server.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::Stop() {
  // Makes Stop() harmless when the server was never started or was already stopped, as when the
  // destructor follows an explicit call.
  if (thread_.joinable()) {
    server_.stop();
    thread_.join();
  }
}

std::string LoopbackServer::URL(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

void LoopbackServer::Answer(CannedResponse r) {
  std::lock_guard<std::mutex> lock(mu_);
  answers_.push_back(std::move(r));
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
  std::lock_guard<std::mutex> lock(mu_);
  return requests_;
}

void LoopbackServer::AnswerFromQueue(const httplib::Request& req, httplib::Response& res) {
  // Held from the empty check to the pop, so two requests served at once cannot take the same
  // answer.
  std::lock_guard<std::mutex> lock(mu_);
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected request " << req.method << " " << req.target;
    res.status = 500;
    return;
  }
  CannedResponse a = std::move(answers_.front());
  answers_.pop_front();
  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  // An empty body still sends the default Content-Type; a test that wants none must clear
  // contentType as well.
  if (!a.body.empty() || !a.contentType.empty()) res.set_content(a.body, a.contentType.c_str());
}

namespace {

// The connection a server thread is serving: its number, and whether a route
// asked for it to be dropped.
struct Connection {
  int number = 0;
  bool dropped = false;
};
// Routes run on the thread that serves their connection, so they reach its state through this
// pointer without a lock. It is null outside process_and_close_socket.
thread_local Connection* currentConnection = nullptr;

// The bytes of one connection, read and written straight on its socket
// (blocking: the connection lives as long as its client keeps it). Once the
// connection is dropped nothing more reaches the client.
class ConnectionStream final : public httplib::Stream {
 public:
  // Keeps a reference, not a copy, so that a drop requested by a route is seen by the next write.
  ConnectionStream(socket_t sock, const Connection& conn) : sock_(sock), conn_(conn) {}

  bool is_readable() const override { return true; }
  bool is_writable() const override { return !conn_.dropped; }
  ssize_t read(char* ptr, size_t size) override { return httplib::detail::read_socket(sock_, ptr, size, 0); }
  ssize_t write(const char* ptr, size_t size) override {
    // After a dropping route returns, the library still tries to write its response; the failed
    // write keeps it from the client.
    if (conn_.dropped) return -1;
    return httplib::detail::send_socket(sock_, ptr, size, CPPHTTPLIB_SEND_FLAGS);
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = "127.0.0.1";
    port = 0;
  }
  socket_t socket() const override { return sock_; }

 private:
  socket_t sock_;
  const Connection& conn_;
};

}  // namespace

// cpp-httplib's server with its own handling of each accepted connection, the
// one place where a connection can be closed before any answer: the requests
// are parsed and routed by cpp-httplib as ever, one after the other, until
// the client closes the connection or a route drops it.
class ConnectionServer::Server final : public httplib::Server {
 public:
  // Atomic because connection threads raise it while a test may read it through Connections().
  std::atomic<int> accepted{0};

 private:
  bool process_and_close_socket(socket_t sock) override {
    // The increment comes first, so the first connection is number 1, which leaves 0 for a request
    // recorded without a connection.
    Connection conn{.number = ++accepted};
    currentConnection = &conn;
    ConnectionStream stream(sock, conn);
    bool served = true;
    while (served && !conn.dropped) {
      bool closed = false;
      // Handles one request per turn. The loop ends when no further request could be served, when
      // the library reports the connection as closed, or when a route set conn.dropped.
      served = process_request(stream, false, closed, nullptr) && !closed;
    }
    // conn lives on this stack frame and the thread may go on to serve another socket, so the
    // pointer must not outlast it.
    currentConnection = nullptr;
    httplib::detail::close_socket(sock);
    return true;
  }
};

ConnectionServer::ConnectionServer() : server_(std::make_unique<Server>()) {
  port_ = server_->bind_to_any_port("127.0.0.1");
  server_->set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard<std::mutex> lock(mu_);
    // This runs after the route, so a request whose connection was dropped is recorded too.
    arrivals_.push_back({currentConnection != nullptr ? currentConnection->number : 0,
                         RecordedRequest{req.method, req.target, req.headers, req.body}});
  });
}

ConnectionServer::~ConnectionServer() { Stop(); }

httplib::Server& ConnectionServer::http() { return *server_; }

void ConnectionServer::Start() {
  auto unexpected = [](const httplib::Request& req, httplib::Response& res) {
    ADD_FAILURE() << "unexpected request " << req.method << " " << req.target;
    res.status = 500;
  };
  server_->Get(".*", unexpected).Post(".*", unexpected).Patch(".*", unexpected).Put(".*", unexpected);
  server_->Delete(".*", unexpected);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void ConnectionServer::Stop() {
  if (thread_.joinable()) {
    server_->stop();
    thread_.join();
  }
}

std::string ConnectionServer::URL(std::string_view path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<ConnectionServer::Arrival> ConnectionServer::Arrivals() const {
  std::lock_guard<std::mutex> lock(mu_);
  return arrivals_;
}

int ConnectionServer::Connections() const { return server_->accepted; }

void ConnectionServer::DropConnection() {
  if (currentConnection == nullptr) {
    ADD_FAILURE() << "DropConnection called outside a request";
    return;
  }
  // Only sets the flag: the stream then refuses writes, and the serving loop ends and closes the
  // socket once the request is done.
  currentConnection->dropped = true;
}

}  // namespace nw::apiclient::testing
