#pragma once
// A loopback HTTP server for the client's tests (cpp-httplib on 127.0.0.1,
// an ephemeral port). It records every request and fails the test on one that
// no handler expected. Test code only.

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace nw::apiclient::testing {

// What the server received.
struct Received {
  std::string method;
  std::string target;  // path and query as sent
  httplib::Headers headers;
  std::string body;
};

class TestServer {
 public:
  TestServer() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
      std::lock_guard<std::mutex> lock(mu_);
      received_.push_back({req.method, req.target, req.headers, req.body});
    });
  }
  ~TestServer() { Stop(); }
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Handlers are registered here before Start().
  httplib::Server& http() { return server_; }

  // Adds the catch-all for unexpected requests and starts serving.
  void Start() {
    auto unexpected = [](const httplib::Request& req, httplib::Response& res) {
      ADD_FAILURE() << "unexpected request " << req.method << " " << req.target;
      res.status = 418;
    };
    server_.Get(".*", unexpected);
    server_.Post(".*", unexpected);
    server_.Patch(".*", unexpected);
    server_.Put(".*", unexpected);
    server_.Delete(".*", unexpected);
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  void Stop() {
    if (thread_.joinable()) {
      server_.stop();
      thread_.join();
    }
  }

  int port() const { return port_; }
  // "http://127.0.0.1:PORT"
  std::string URL() const { return "http://127.0.0.1:" + std::to_string(port_); }

  std::vector<Received> Requests() const {
    std::lock_guard<std::mutex> lock(mu_);
    return received_;
  }

 private:
  httplib::Server server_;
  int port_ = -1;
  std::thread thread_;
  mutable std::mutex mu_;
  std::vector<Received> received_;
};

}  // namespace nw::apiclient::testing
