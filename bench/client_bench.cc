// Per-request overhead of the API client on a kept-alive loopback connection:
// building the request, sending it through libcurl, and decoding a small JSON
// answer into a record. CPU time is the client thread's own; the server runs
// on other threads. The "connections" counter shows that one connection
// carries every request.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include "apiclient/client.h"
#include "github/github.h"

namespace {

class LoopbackServer {
 public:
  LoopbackServer() {
    server_.Get(R"(/repos/o/r/pulls/(\d+))", [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(mu_);
        ports_.insert(req.remote_port);
      }
      res.set_content(
          R"({"id":1,"number":7,"state":"open","title":"Bench","head":{"label":"o:b","ref":"b","sha":"0123456789abcdef0123456789abcdef01234567"}})",
          "application/json; charset=utf-8");
    });
    server_.set_keep_alive_max_count(1000000);
    server_.set_tcp_nodelay(true);  // answer without waiting for delayed ACKs
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  size_t connections() {
    std::lock_guard<std::mutex> lock(mu_);
    return ports_.size();
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mu_;
  std::set<int> ports_;
};

void BM_GetPullRequest(benchmark::State& state) {
  LoopbackServer server;
  auto client = nw::apiclient::New("GitHub API", "http://127.0.0.1:" + std::to_string(server.port()));
  if (!client) {
    state.SkipWithError(client.error().Text().c_str());
    return;
  }
  for (auto _ : state) {
    auto pr = nw::github::GitHubGetPullRequest(**client, "o", "r", "token", 7);
    if (!pr) {
      state.SkipWithError(pr.error().Text().c_str());
      return;
    }
    benchmark::DoNotOptimize(pr);
  }
  state.counters["connections"] = static_cast<double>(server.connections());
}
BENCHMARK(BM_GetPullRequest)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
