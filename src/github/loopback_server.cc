/*
 * Runs an HTTP server on its own thread, where one handler for all registered methods records each
 * request and replies with the next queued answer. The test thread queues answers and reads the
 * records, so a mutex guards both lists. Answers have to be queued before the request that needs
 * them, and those left over are reported on destruction.
 */
#include "github/loopback_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "apiclient/client.h"
#include "base/platform.h"

namespace nw::github::testing {

namespace {
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // The casts matter because std::tolower is undefined for negative values, which a plain char
    // can hold.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}
}  // namespace

std::vector<std::string> RecordedRequest::HeaderValues(std::string_view name) const {
  std::vector<std::string> out;
  for (const auto& [k, v] : headers) {
    if (SameLetters(k, name)) out.push_back(v);
  }
  return out;
}

LoopbackServer::LoopbackServer() {
  auto handler = [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res); };
  server_.Get(".*", handler);
  server_.Post(".*", handler);
  server_.Patch(".*", handler);
  server_.Put(".*", handler);
  server_.Delete(".*", handler);
  // Binding comes before the thread starts, so port_ is fixed by the time the thread or URL()
  // needs it.
  port_ = server_.bind_to_any_port("127.0.0.1");
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackServer::~LoopbackServer() {
  // The thread must be joined before the members it uses are destroyed, and before the queue is
  // judged, so that no request is still being handled.
  server_.stop();
  thread_.join();
  std::lock_guard<std::mutex> lock(mu_);
  EXPECT_TRUE(answers_.empty()) << answers_.size() << " canned response(s) never requested";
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

void LoopbackServer::Handle(const httplib::Request& req, httplib::Response& res) {
  std::lock_guard<std::mutex> lock(mu_);
  // Recorded before the queue is examined, so an unexpected request shows up in Requests() too.
  requests_.push_back(RecordedRequest{req.method, req.target, req.headers, req.body});
  if (answers_.empty()) {
    ADD_FAILURE() << "unexpected request " << req.method << " " << req.target;
    res.status = 500;
    return;
  }
  CannedResponse a = std::move(answers_.front());
  answers_.pop_front();
  res.status = a.status;
  for (const auto& [name, value] : a.headers) res.set_header(name, value);
  // An answer without a body still gets its Content-Type; only when both are empty is no content
  // set.
  if (!a.body.empty() || !a.contentType.empty()) res.set_content(a.body, a.contentType.c_str());
}

std::string ReadTestdata(std::string_view name) {
  const char* root = std::getenv("NW_SOURCE_DIR");
  if (root == nullptr) {
    ADD_FAILURE() << "NW_SOURCE_DIR is not set";
    return "";
  }
  auto text = platform::ReadFile(std::string(root) + "/src/github/testdata/" + std::string(name));
  if (!text) {
    ADD_FAILURE() << text.error().Text();
    return "";
  }
  return *text;
}

std::string UnusedLoopbackURL() {
  LoopbackServer released;
  // The string is built before the server is destroyed, which then frees the port.
  return released.URL();
}

std::shared_ptr<apiclient::APIClientImpl> NewClient(const std::string& baseURL) {
  auto client = apiclient::New("GitHub API", baseURL, {apiclient::WithReadRetries({.MaxRetries = 0})});
  EXPECT_TRUE(client.has_value()) << client.error().Text();
  return client.has_value() ? *client : nullptr;
}

}  // namespace nw::github::testing
