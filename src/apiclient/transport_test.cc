/*
 * Runs the client and its libcurl transport end to end against HTTP servers inside the test
 * process. A server test registers handlers, starts the server, builds a client with MustNew and
 * sends through DoReq. It then compares the decoded result or the error text with the expected
 * one, and in several tests also the requests the server recorded. Handlers that block or never
 * finish are let go by guard objects that are destroyed before the server. The status line test at
 * the end needs no server.
 */
#include "apiclient/transport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "apiclient/client.h"
#include "apiclient/loopback_server.h"
#include "apiclient/test_records.h"

namespace nw::apiclient {
namespace {

using testing::ErrText;
using testing::RespOf;
using testing::StatusOf;

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::RecordedRequest;
using testing::Thing;

// A failure is recorded with EXPECT and yields nullptr, because gtest's ASSERT macros cannot be
// used in a function that returns a value. Callers therefore check the pointer with ASSERT_NE
// before they use it.
std::shared_ptr<APIClientImpl> MustNew(const std::string& baseURL, const std::vector<Option>& opts = {}) {
  auto client = New("Test API", baseURL, opts);
  EXPECT_TRUE(client) << (client ? "" : client.error().Text());
  return client ? *client : nullptr;
}

TEST(CurlTransportTest, SendsRequestsAsDescribed) {
  struct Case {
    const char* name;
    RequestMeta meta;
    // The base path joined with Path, then the query with its names sorted: per_page=100 and
    // page=2 go in in that order and must arrive as "page=2&per_page=100".
    const char* wantTarget;
    // An empty list means the header must be absent, not merely blank.
    std::vector<std::string> wantContentType;
    // Compared byte for byte, so it includes the newline that ends an encoded JSON body and the
    // escapes for "<" and ">".
    std::string wantBody;
  } cases[] = {
      {"GET with query and two Accept values",
       {.Method = "GET",
        .Path = "/repos/o/r/issues/3/comments",
        .Headers = {{"authorization", "Bearer tok"}},
        .AcceptContentTypes = {"application/vnd.github+json", "application/json"},
        .QueryParams = {{"per_page", "100"}, {"page", "2"}}},
       "/api/repos/o/r/issues/3/comments?page=2&per_page=100",
       {},
       ""},
      {"POST with a JSON body",
       {.Method = "POST",
        .Path = "/repos/o/r/pulls/7/comments",
        .MediaType = "application/json",
        .BodyContent = Body(Value::Object{{"body", "<b>"}, {"line", 3}})},
       "/api/repos/o/r/pulls/7/comments",
       {"application/json"},
       "{\"body\":\"\\u003cb\\u003e\",\"line\":3}\n"},
      {"PATCH with a JSON body",
       {.Method = "PATCH",
        .Path = "/repos/o/r/issues/comments/5",
        .MediaType = "application/json",
        .BodyContent = Body(Value::Object{{"body", "new"}})},
       "/api/repos/o/r/issues/comments/5",
       {"application/json"},
       "{\"body\":\"new\"}\n"},
      {"DELETE without a body", {.Method = "DELETE", .Path = "/things/1"}, "/api/things/1", {}, ""},
      {"POST without a body or media type", {.Method = "POST", .Path = "/things"}, "/api/things", {}, ""},
  };

  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  auto answer = [](const httplib::Request&, httplib::Response& res) {
    // Big enough for the server to compress it.
    res.set_content(R"({"id":1,"name":")" + std::string(2000, 'x') + R"("})", "application/json");
  };
  server.http().Get("/api/.*", answer).Post("/api/.*", answer).Patch("/api/.*", answer).Delete("/api/.*", answer);
  server.Start();
  // The base URL ends in a slash and each Path begins with one; the join must leave a single
  // slash, as in "/api/things/1".
  auto client = MustNew(server.URL() + "/api/");
  ASSERT_NE(client, nullptr);

  for (const Case& c : cases) {
    Thing result;
    ResponseResult out = client->DoReq(c.meta, Receiver::Into(result), Receiver::None());
    ASSERT_TRUE(out.has_value()) << c.name << ": " << ErrText(out);
    EXPECT_EQ(result.Name, std::string(2000, 'x')) << c.name;
    // The header still tells that the body travelled compressed, while the name checked above
    // shows that it was unpacked before decoding.
    EXPECT_NE(RespOf(out)->HeaderValue("Content-Encoding"), "") << c.name << ": response was not compressed";

    std::vector<RecordedRequest> got = server.Requests();
    ASSERT_FALSE(got.empty()) << c.name;
    // Requests go out one after another, so the last one recorded belongs to this case.
    const RecordedRequest& r = got.back();
    EXPECT_EQ(r.method, c.meta.Method) << c.name;
    EXPECT_EQ(r.target, c.wantTarget) << c.name;
    EXPECT_EQ(r.body, c.wantBody) << c.name;
    EXPECT_EQ(r.HeaderValues("Content-Type"), c.wantContentType) << c.name;
    EXPECT_EQ(r.HeaderValues("Accept"), c.meta.AcceptContentTypes) << c.name;
    EXPECT_EQ(r.HeaderValues("User-Agent"), std::vector<std::string>{"notewright/" NW_VERSION}) << c.name;
    // libcurl can add "Expect: 100-continue" to requests with a body by itself; none may reach the
    // server.
    EXPECT_EQ(r.HeaderValues("Expect"), std::vector<std::string>{}) << c.name;
    std::vector<std::string> wantAuth;
    // Authorization is the only header the cases set, so every value counts as one. A case with
    // another header would need a filter here.
    for (const auto& [k, v] : c.meta.Headers) wantAuth.push_back(v);
    EXPECT_EQ(r.HeaderValues("Authorization"), wantAuth) << c.name;
  }
  // One request for each case: a hidden retry would raise the count.
  EXPECT_EQ(server.Requests().size(), std::size(cases));
}

// Two servers stand for two origins, and both redirect routes end at a "/land" page. The name in
// the decoded body tells which server answered, and that server's record shows whether the token
// came along.
TEST(CurlTransportTest, TokenNeverFollowsARedirectToAnotherHost) {
  LoopbackServer other(LoopbackServer::Serving::kAfterRoutes);
  other.http().Get("/land", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":"other"})", "application/json");
  });
  other.Start();
  LoopbackServer origin(LoopbackServer::Serving::kAfterRoutes);
  origin.http().Get("/land", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"name":"origin"})", "application/json");
  });
  // Redirects carry a page of their own, as real servers send; the client
  // must judge only the last response.
  origin.http().Get("/moved-here", [](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("/land");
    res.set_content("<a href=\"/land\">moved</a>", "text/html");
  });
  origin.http().Get("/moved-away", [&](const httplib::Request&, httplib::Response& res) {
    // An absolute target leads to the other server, while the relative "/land" above stays on the
    // origin.
    res.set_redirect(other.URL() + "/land", 307);
    res.set_content("<a>moved</a>", "text/html");
  });
  origin.Start();
  auto client = MustNew(origin.URL());
  ASSERT_NE(client, nullptr);

  struct Case {
    const char* path;
    // The server that must receive the final request, and whose record is examined.
    LoopbackServer* lands;
    const char* wantName;
    std::vector<std::string> wantAuth;
  } cases[] = {
      // Within the same host and port the token goes along, which shows the
      // test would see it if it leaked.
      {"/moved-here", &origin, "origin", {"Bearer secret"}},
      {"/moved-away", &other, "other", {}},
  };
  for (const Case& c : cases) {
    Thing result;
    ResponseResult out =
        client->DoReq({.Method = "GET", .Path = c.path, .Headers = {{"Authorization", "Bearer secret"}}},
                      Receiver::Into(result), Receiver::None());
    ASSERT_TRUE(out.has_value()) << c.path << ": " << ErrText(out);
    EXPECT_EQ(result.Name, c.wantName) << c.path;
    std::vector<RecordedRequest> got = c.lands->Requests();
    // Location belongs to the redirect answers; finding it here would mean that headers of an
    // earlier hop were mixed into the final response.
    EXPECT_EQ(RespOf(out)->HeaderValue("Location"), "") << c.path;
    ASSERT_FALSE(got.empty()) << c.path;
    EXPECT_EQ(got.back().target, "/land") << c.path;
    EXPECT_EQ(got.back().HeaderValues("Authorization"), c.wantAuth) << c.path;
  }
}

TEST(CurlTransportTest, FollowsAtMostTenRedirects) {
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  server.http().Get("/loop", [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/loop"); });
  server.Start();
  auto client =
      MustNew(server.URL(), {WithReadRetries({.MaxRetries = 0})});  // one attempt: the redirects are the point
  ASSERT_NE(client, nullptr);
  Thing result;
  ResponseResult out = client->DoReq({.Method = "GET", .Path = "/loop"}, Receiver::Into(result), Receiver::None());
  EXPECT_EQ(RespOf(out), nullptr);
  const std::string prefix = "Get \"" + server.URL() + "/loop\": ";
  EXPECT_TRUE(ErrText(out).starts_with(prefix) && ErrText(out).size() > prefix.size()) << ErrText(out);
  // The first request plus ten followed redirects make eleven; the redirect in the eleventh answer
  // is not followed.
  EXPECT_EQ(server.Requests().size(), 11u);
}

// Blocks server handlers until the test lets them go.
class Gate {
 public:
  // Returns at once when the gate is already open, and after 20 seconds even if nobody opens it,
  // so a mistake in a test delays the handler instead of hanging it.
  void Wait() {
    std::unique_lock<std::mutex> lock(mu_);
    cv_.wait_for(lock, 20s, [&] { return open_; });
  }
  // The gate stays open from then on, so handlers that arrive later pass as well.
  void Open() {
    std::lock_guard<std::mutex> lock(mu_);
    open_ = true;
    cv_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_.
  bool open_ = false;
};

TEST(CurlTransportTest, StalledServerHitsTheStallLimit) {
  // Declared before the server so that it outlives the handlers that refer to it.
  Gate gate;
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  server.http().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
    gate.Wait();
    res.set_content("{}", "application/json");
  });
  server.http().Get("/half-body", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t offset, httplib::DataSink& sink) {
      // Sends the first six bytes at once, then falls silent on the next call, so that the stall
      // comes in the middle of a body; "/silent" stalls before any answer.
      if (offset == 0) return sink.write("{\"id\":", 6);
      gate.Wait();
      sink.done();
      return true;
    });
  });
  server.Start();
  // Lets the handlers go before the server is stopped, whatever happens.
  struct Opener {
    Gate& gate;
    ~Opener() { gate.Open(); }
  } opener{gate};
  // One attempt each: the retries of reads are not what this is about.
  auto client = MustNew(server.URL(), {WithTransportSettings({.ConnectTimeout = 2s, .StallLimit = 1s}),
                                       WithReadRetries({.MaxRetries = 0})});
  ASSERT_NE(client, nullptr);

  for (const char* path : {"/silent", "/half-body"}) {
    Thing result;
    ResponseResult out = client->DoReq({.Method = "GET", .Path = path}, Receiver::Into(result), Receiver::None());
    // For "/half-body" part of the answer was already sent, yet a cut-off answer must not surface
    // as a response or a status.
    EXPECT_EQ(RespOf(out), nullptr) << path;
    EXPECT_EQ(StatusOf(out), 0) << path;
    const std::string prefix = "Get \"" + server.URL() + path + "\": ";
    // The words "too slow" tell the stall limit apart from other failures, such as a refused
    // connection.
    EXPECT_TRUE(ErrText(out).starts_with(prefix) && ErrText(out).find("too slow") != std::string::npos) << ErrText(out);
  }
}

// No answer grows without bound or lasts for ever: a body past the cap
// (counted after decompression, so a small compressed body that unpacks to a
// huge one fails too) and a body dripped too slowly for the deadline but fast
// enough for the stall limit both end the request with a clear error.
TEST(CurlTransportTest, BodyCapAndDeadlineBoundEveryAnswer) {
  // Read by the server's handler threads while the test thread sets it, hence atomic; declared
  // before the server so that it outlives them.
  std::atomic<bool> stop{false};
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  // Endless, and compressed on the wire: cpp-httplib gzips JSON for a client
  // that accepts it, as libcurl does here.
  server.http().Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      static const std::string spaces(size_t{64} * 1024, ' ');
      // Returning false ends the answer, either because the test is over or because the write to a
      // departed client failed.
      return !stop && sink.write(spaces.data(), spaces.size());
    });
  });
  server.http().Get("/big", [&](const httplib::Request&, httplib::Response& res) {
    // Three MiB of blanks exceed the cap of two but compress to very little, so only a count taken
    // after unpacking can catch them.
    res.set_content("[" + std::string(3 << 20, ' ') + "]", "application/json");
  });
  server.http().Get("/drip", [&](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [&](size_t, httplib::DataSink& sink) {
      // One blank every 100 ms: about seven are offered before the 700 ms deadline, which passes
      // long before the 5 s stall limit could.
      std::this_thread::sleep_for(100ms);
      return !stop && sink.write(" ", 1);
    });
  });
  server.Start();
  struct Stopper {
    std::atomic<bool>& stop;
    // Runs before the server's destructor, since the guard is declared after the server, and so
    // ends the providers that would otherwise go on.
    ~Stopper() { stop = true; }
  } stopper{stop};
  // Each bound on its own: a small cap under the real deadline, a short
  // deadline under the real cap.
  auto capped = MustNew(server.URL(),
                        {WithTransportSettings({.MaxBodyBytes = size_t{2} << 20}), WithReadRetries({.MaxRetries = 0})});
  auto hurried = MustNew(
      server.URL(), {WithTransportSettings({.StallLimit = 5s, .Deadline = 700ms}), WithReadRetries({.MaxRetries = 0})});
  ASSERT_NE(capped, nullptr);
  ASSERT_NE(hurried, nullptr);
  struct Case {
    // Borrowed from the shared pointers above, which outlive the cases.
    APIClientImpl* client;
    const char* path;
    std::string reason;
  } cases[] = {
      {capped.get(), "/endless", "the answer's body is larger than 2 MiB, the most a response may hold"},
      {capped.get(), "/big", "the answer's body is larger than 2 MiB, the most a response may hold"},
      {hurried.get(), "/drip", "no complete answer within 700ms, the longest a request may take"},
  };
  for (const Case& c : cases) {
    Thing result;
    ResponseResult out = c.client->DoReq({.Method = "GET", .Path = c.path}, Receiver::Into(result), Receiver::None());
    EXPECT_EQ(RespOf(out), nullptr) << c.path;
    // The whole text is compared, so the limits must be worded from the settings: 2 << 20 bytes as
    // "2 MiB" and the deadline as "700ms".
    EXPECT_EQ(ErrText(out), "Get \"" + server.URL() + c.path + "\": " + c.reason);
  }
  const std::vector<RecordedRequest> seen = server.Requests();
  ASSERT_FALSE(seen.empty());
  // Without this request header the server would send plain bodies, and the cap would not be
  // tested on unpacked bytes.
  EXPECT_NE(seen[0].headers.find("Accept-Encoding"), seen[0].headers.end()) << "the body was not compressed";
}

// A phrase from the server wins even when unusual, as in "200 Fine Thanks". 599 has no standard
// phrase, so the code stands alone without a trailing space.
TEST(StatusLineTest, UsesTheStandardPhraseWhenTheServerSentNone) {
  struct Case {
    int code;
    const char* reason;
    const char* want;
  } cases[] = {
      {403, "Forbidden", "403 Forbidden"},   {200, "Fine Thanks", "200 Fine Thanks"}, {404, "", "404 Not Found"},
      {422, "", "422 Unprocessable Entity"}, {503, "", "503 Service Unavailable"},    {599, "", "599"},
  };
  for (const Case& c : cases) EXPECT_EQ(StatusLine(c.code, c.reason), c.want) << c.code;
}

}  // namespace
}  // namespace nw::apiclient
