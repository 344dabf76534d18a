/*
 * Runs an httplib server on its own thread and shares the answer queue and the request log with
 * the test thread under mu_. The constructor binds the port, Start adds the catch-all routes and
 * listens, and Stop joins the thread. Requests that no test route takes reach AnswerFromQueue,
 * which uses up one canned response each.
 */
#include "apiclient/loopback_server.h"

#include <gtest/gtest.h>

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
  // Binding here makes URL() usable before Start().
  port_ = server_.bind_to_any_port("127.0.0.1");
  // Every request is recorded before its answer is sent, whoever answers it.
  server_.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
    std::lock_guard<std::mutex> lock(mu_);
    requests_.push_back(RecordedRequest{req.method, req.target, req.headers, req.body});
  });
  if (serving == Serving::kNow) Start();
}

LoopbackServer::~LoopbackServer() {
  // The server thread must be joined before the leftover answers are counted, or a request still
  // being served could change the queue.
  Stop();
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " canned response(s) never requested";
}

void LoopbackServer::Start() {
  auto fallback = [this](const httplib::Request& req, httplib::Response& res) { AnswerFromQueue(req, res); };
  // httplib tries routes in the order they were registered, so these patterns come last and leave
  // the test's own routes first choice.
  server_.Get(".*", fallback);
  server_.Post(".*", fallback);
  server_.Patch(".*", fallback);
  server_.Put(".*", fallback);
  server_.Delete(".*", fallback);
  // Listening blocks until stop(), hence the separate thread.
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::Stop() {
  // The joinable check makes a second Stop(), or one without a Start(), do nothing.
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
  // The lock is released on return, before the post-routing handler takes the same non-recursive
  // mutex.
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
  // To send no Content-Type, a test must clear contentType as well as leave the body empty.
  if (!a.body.empty() || !a.contentType.empty()) res.set_content(a.body, a.contentType.c_str());
}

}  // namespace nw::apiclient::testing
