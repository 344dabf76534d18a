// How the libcurl transport uses its connections: reads share one kept-alive
// connection, and a write goes out on a connection of its own, so that libcurl
// never sends it a second time when a connection closes unanswered.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apiclient/client.h"
#include "apiclient/loopback_server.h"
#include "apiclient/test_records.h"
#include "base/strings.h"

namespace nw::apiclient {
namespace {

using testing::ConnectionServer;
using testing::ErrText;
using testing::RespOf;
using testing::Thing;

std::shared_ptr<APIClientImpl> MustNew(const std::string& baseURL) {
  auto client = New("Test API", baseURL, {});
  EXPECT_TRUE(client) << (client ? "" : client.error().Text());
  return client ? *client : nullptr;
}

void AnswerThing(httplib::Response& res, const char* name) {
  res.set_content(std::string(R"({"name":")") + name + R"("})", "application/json");
}

// A route that does what a server does with a write it carried out before
// the connection failed: the first time it answers nothing and closes the
// connection; a copy sent again is carried out once more and answered, as
// GitHub would create a second review.
httplib::Server::Handler CarriedOutThenLost() {
  auto seen = std::make_shared<int>(0);
  return [seen](const httplib::Request&, httplib::Response& res) {
    if ((*seen)++ == 0) {
      ConnectionServer::DropConnection();
      return;
    }
    res.status = 201;
    AnswerThing(res, "duplicate");
  };
}

void RouteMethod(httplib::Server& http, const std::string& method, const std::string& path,
                 const httplib::Server::Handler& handler) {
  if (method == "POST") http.Post(path, handler);
  if (method == "PATCH") http.Patch(path, handler);
  if (method == "PUT") http.Put(path, handler);
  if (method == "DELETE") http.Delete(path, handler);
}

// The connection number each request arrived on, in order, as "GET /read@1".
std::vector<std::string> Trace(const ConnectionServer& server) {
  std::vector<std::string> out;
  for (const ConnectionServer::Arrival& a : server.Arrivals()) {
    out.push_back(a.request.method + " " + a.request.target + "@" + std::to_string(a.connection));
  }
  return out;
}

ResponseResult Read(APIClientImpl& client, const char* path) {
  Thing result;
  return client.DoReq({.Method = "GET", .Path = path}, Receiver::Into(result), Receiver::None());
}

// A write that the server carries out and then loses the connection of,
// after a read left a kept-alive connection behind: it reaches the server
// once and the caller sees a transport failure, not the duplicate's success.
// Reads go on over their kept-alive connection afterwards.
TEST(CurlTransportConnectionTest, AWriteWhoseConnectionClosesUnansweredIsSentOnce) {
  struct Case {
    const char* method;
    const char* path;
    std::optional<Body> body;
    const char* wantBody;
  } cases[] = {
      {"POST", "/repos/o/r/pulls/7/reviews", Body(Value::Object{{"body", "review"}, {"event", "COMMENT"}}),
       "{\"body\":\"review\",\"event\":\"COMMENT\"}\n"},
      {"POST", "/graphql", Body(Value::Object{{"query", "mutation { resolveReviewThread }"}}),
       "{\"query\":\"mutation { resolveReviewThread }\"}\n"},
      {"PATCH", "/repos/o/r/issues/comments/5", Body(Value::Object{{"body", "new"}}), "{\"body\":\"new\"}\n"},
      {"PUT", "/repos/o/r/pulls/7/merge", Body(Value::Object{{"merge_method", "squash"}}),
       "{\"merge_method\":\"squash\"}\n"},
      {"DELETE", "/repos/o/r/pulls/comments/6", std::nullopt, ""},
  };
  for (const Case& c : cases) {
    ConnectionServer server;
    server.http().Get("/read", [](const httplib::Request&, httplib::Response& res) { AnswerThing(res, "read"); });
    RouteMethod(server.http(), c.method, c.path, CarriedOutThenLost());
    server.Start();
    auto client = MustNew(server.URL());
    ASSERT_NE(client, nullptr);

    ResponseResult first = Read(*client, "/read");
    ASSERT_TRUE(first.has_value()) << c.method << ": " << ErrText(first);
    Thing result;
    ResponseResult out = client->DoReq(
        {.Method = c.method, .Path = c.path, .MediaType = c.body ? "application/json" : "", .BodyContent = c.body},
        Receiver::Into(result), Receiver::None());
    EXPECT_FALSE(out.has_value()) << c.method << ": the write was reported done: " << result.Name;
    EXPECT_EQ(RespOf(out), nullptr) << c.method;
    std::string word = std::string(1, c.method[0]) + ToLowerASCII(std::string(c.method + 1));
    EXPECT_TRUE(ErrText(out).starts_with(word + " \"" + server.URL(c.path) + "\": ")) << ErrText(out);
    ResponseResult after = Read(*client, "/read");
    EXPECT_TRUE(after.has_value()) << c.method << ": " << ErrText(after);

    const std::string write = std::string(c.method) + " " + c.path;
    EXPECT_EQ(Trace(server), (std::vector<std::string>{"GET /read@1", write + "@2", "GET /read@1"})) << c.method;
    for (const ConnectionServer::Arrival& a : server.Arrivals()) {
      if (a.request.method != c.method) continue;
      EXPECT_EQ(a.request.body, c.wantBody) << c.method;
    }
  }
}

// Reads keep one connection alive between them, writes never take it nor
// leave one behind: each goes out on a new connection, closed after it, and
// the next read finds the first connection again.
TEST(CurlTransportConnectionTest, ReadsShareAConnectionWritesEachOpenTheirOwn) {
  ConnectionServer server;
  auto answer = [](const httplib::Request&, httplib::Response& res) { AnswerThing(res, "ok"); };
  server.http().Get("/read", answer).Post("/write", answer).Patch("/write", answer);
  server.Start();
  auto client = MustNew(server.URL());
  ASSERT_NE(client, nullptr);

  for (int i = 0; i < 2; ++i) {
    ResponseResult out = Read(*client, "/read");
    ASSERT_TRUE(out.has_value()) << ErrText(out);
  }
  EXPECT_EQ(server.Connections(), 1) << "two reads in a row did not share their connection";
  for (const char* method : {"POST", "PATCH"}) {
    Thing result;
    ResponseResult out = client->DoReq({.Method = method, .Path = "/write"}, Receiver::Into(result), Receiver::None());
    ASSERT_TRUE(out.has_value()) << method << ": " << ErrText(out);
  }
  ResponseResult last = Read(*client, "/read");
  ASSERT_TRUE(last.has_value()) << ErrText(last);
  EXPECT_EQ(Trace(server),
            (std::vector<std::string>{"GET /read@1", "GET /read@1", "POST /write@2", "PATCH /write@3", "GET /read@1"}));
  EXPECT_EQ(server.Connections(), 3);
}

// A write redirected (307) to the host that reads keep a connection open to
// must not take that connection either: the redirected request is lost
// unanswered as above, and still reaches the server only once.
TEST(CurlTransportConnectionTest, ARedirectedWriteIsSentOnce) {
  ConnectionServer server;
  server.http().Get("/read", [](const httplib::Request&, httplib::Response& res) { AnswerThing(res, "read"); });
  server.http().Post("/moved",
                     [](const httplib::Request&, httplib::Response& res) { res.set_redirect("/landing", 307); });
  server.http().Post("/landing", CarriedOutThenLost());
  server.Start();
  auto client = MustNew(server.URL());
  ASSERT_NE(client, nullptr);

  ResponseResult first = Read(*client, "/read");
  ASSERT_TRUE(first.has_value()) << ErrText(first);
  Thing result;
  ResponseResult out = client->DoReq(
      {.Method = "POST", .Path = "/moved", .MediaType = "application/json", .BodyContent = Body(Value::Object{})},
      Receiver::Into(result), Receiver::None());
  EXPECT_FALSE(out.has_value()) << "the write was reported done: " << result.Name;
  EXPECT_EQ(Trace(server), (std::vector<std::string>{"GET /read@1", "POST /moved@2", "POST /landing@3"}));
}

}  // namespace
}  // namespace nw::apiclient
