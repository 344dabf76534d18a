/*
 * Drives a client built by New through real HTTP exchanges with a local LoopbackServer and checks
 * what DoReq returns and what it leaves in the two receivers. Most tests are tables: a route plays
 * one answer or a scripted series of answers, DoReq is called once, and the error text, the status
 * and the stored records are compared with exact values. Retry tests swap the client's sleep, log
 * sink and log clock for recorders through options, so waits are compared as numbers and take no
 * real time. Routes are registered before the server is started, and the objects that handlers
 * refer to are declared so that they outlive the requests. The remaining tests cover requests that
 * fail before sending, request bodies that cannot be rewound, a port where nothing listens, and
 * answers that echo the request's token.
 */
#include "apiclient/client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>

#include "apiclient/loopback_server.h"
#include "apiclient/test_records.h"
#include "base/format.h"
#include "base/platform.h"

namespace nw::apiclient {
namespace {

using testing::ErrText;
using testing::RespOf;
using testing::StatusOf;

using namespace std::chrono_literals;
using testing::LoopbackServer;
using testing::ServiceError;
using testing::Thing;

// Both texts reappear literally in expected errors: the service name ends the status error, and
// the description starts encoding and decoding errors. Changing either means changing the literals
// "Test API" below.
constexpr const char* kService = "Test API";
constexpr const char* kDesc = "Get a thing";

// Returns nullptr after recording a failure, because a GoogleTest ASSERT cannot be used in a
// function that returns a value. Callers therefore check the pointer with ASSERT_NE before they
// use it.
std::shared_ptr<APIClientImpl> MustNew(const std::string& baseURL, const std::vector<Option>& opts = {}) {
  auto client = New(kService, baseURL, opts);
  EXPECT_TRUE(client) << (client ? "" : client.error().Text());
  return client ? *client : nullptr;
}

// The three addresses break different parts of a URL: a space in the host, no scheme, and a port
// above 65535. The expected text is put together from the error's own cause, so the test fixes the
// wrapping and not the parser's wording.
TEST(ClientNewTest, RejectsBaseURLsThatDoNotParse) {
  for (const char* base : {"https://api.git hub.com", "api.github.com", "http://h:99999/"}) {
    auto client = New(kService, base);
    ASSERT_FALSE(client) << base;
    // Fatal, since the comparison below dereferences the cause.
    ASSERT_NE(client.error().Cause(), nullptr) << base;
    EXPECT_EQ(client.error().Text(),
              std::string("Provided base URL ") + base + " is not valid: " + client.error().Cause()->Text());
  }
}

// The empty Option in the middle would throw std::bad_function_call if New called it. The recorded
// strings also show that an option sees a client whose service and base URL are already set.
TEST(ClientNewTest, AppliesOptionsInOrderAndSkipsEmptyOnes) {
  std::vector<std::string> seen;
  auto client = New(kService, "https://h",
                    {[&](APIClient& c) { seen.push_back("first " + c.Service); }, Option(),
                     [&](APIClient& c) { seen.push_back("second " + c.BaseURL.String()); }});
  ASSERT_TRUE(client);
  EXPECT_EQ(seen, (std::vector<std::string>{"first Test API", "second https://h/"}));
}

// Every way DoReq can judge a received response, one server route per case.
TEST(DoReqTest, EvaluatesTheResponse) {
  struct Case {
    const char* name;
    int status;
    const char* contentType;  // nullptr: no Content-Type header
    std::string body;
    bool withResult;
    bool withFailure;
    std::string wantErr;  // empty: success
    bool errIsPrefix;     // the decoder's own reason follows
    Thing wantResult;
    ServiceError wantFailure;
  };
  // Starting values that no case sends, so a field the body did not mention can be told from one
  // that was reset. For example, {"id":8} must give ID 8 and still the name "untouched".
  const Thing untouched{.ID = -1, .Name = "untouched"};
  const ServiceError untouchedErr{.Message = "untouched"};
  const std::string decodeErr = std::string(kDesc) + " - error decoding data for response: ";
  // A non-2xx answer that does not decode keeps its status, the decoding
  // problem after it.
  auto statusThen = [&](const char* status) {
    // Builds the start of the error for a non-2xx answer whose body also fails to decode: status
    // first, then the decoding error. Cases append the exact reason, or set errIsPrefix when the
    // reason is the JSON decoder's own.
    return std::string("Received unexpected response status code '") + status + "' from Test API: " + decodeErr;
  };
  const std::string htmlPage = "<html><body><h1>502 Bad Gateway</h1></body></html>";
  // The rows also pin the order of DoReq's checks. A 204 returns before the receiver and the
  // header are looked at; an absent result is reported before the Content-Type is parsed; and a
  // 502 without Content-Type reports the header, not the status. In the wrong-shape row the
  // message is an array and is refused, yet documentation_url is still stored, because decoding
  // goes on after a bad member.
  const Case cases[] = {
      {"200 JSON fills the result", 200, "application/json", R"({"id":7,"name":"seven","tags":["a","b"]})", true, true,
       "", false, Thing{7, "seven", {"a", "b"}}, untouchedErr},
      {"charset parameter dropped before lookup", 200, "Application/JSON; charset=utf-8", R"({"id":8})", true, true, "",
       false, Thing{8, "untouched", {}}, untouchedErr},
      {"GitHub media type", 201, "application/vnd.github+json", R"({"name":"gh"})", true, true, "", false,
       Thing{-1, "gh", {}}, untouchedErr},
      {"204 needs neither result nor Content-Type", 204, nullptr, "", false, false, "", false, untouched, untouchedErr},
      {"declared zero length leaves the result alone", 200, "application/json", "", true, true, "", false, untouched,
       untouchedErr},
      {"result absent", 200, "application/json", R"({"id":1})", false, true,
       "The result argument must be a pointer to an interface", false, untouched, untouchedErr},
      {"502 without Content-Type", 502, nullptr, "", true, true,
       "Error parsing Content-Type header in response: no media type", false, untouched, untouchedErr},
      {"malformed Content-Type", 200, "application/", R"({"id":1})", true, true,
       "Error parsing Content-Type header in response: expected token after slash", false, untouched, untouchedErr},
      {"404 JSON fills the failure", 404, "application/json",
       R"({"message":"Not Found","documentation_url":"https://docs.example/x"})", true, true,
       "Received unexpected response status code '404 Not Found' from Test API", false, untouched,
       ServiceError{"Not Found", "https://docs.example/x"}},
      {"error body of the wrong shape", 422, "application/json",
       R"({"message":["not","text"],"documentation_url":"https://docs.example/y"})", true, true,
       statusThen("422 Unprocessable Entity"), true, untouched, ServiceError{"untouched", "https://docs.example/y"}},
      {"failure absent", 500, "application/problem+json", R"({"message":"boom"})", true, false,
       statusThen("500 Internal Server Error") + "no receiver for the JSON body", false, untouched, untouchedErr},
      {"text/html has no decoder", 200, "text/html", "<html></html>", true, true,
       decodeErr + "Decoder not found for response content type text/html", false, untouched, untouchedErr},
      {"200 with garbled JSON", 200, "application/json", R"(}{"id":7})", true, true, decodeErr + "invalid JSON", true,
       untouched, untouchedErr},
      {"502 as a proxy's HTML page", 502, "text/html; charset=utf-8", htmlPage, true, true,
       statusThen("502 Bad Gateway") + "Decoder not found for response content type text/html", false, untouched,
       untouchedErr},
      {"404 as an HTML page", 404, "text/html", "<html>gone</html>", true, true,
       statusThen("404 Not Found") + "Decoder not found for response content type text/html", false, untouched,
       untouchedErr},
      {"503 with garbled JSON", 503, "application/json", "<<upstream timed out>>", true, true,
       statusThen("503 Service Unavailable") + "invalid JSON", true, untouched, untouchedErr},
      {"500 as plain text", 500, "text/plain", "upstream connect error", true, true,
       statusThen("500 Internal Server Error") + "The result argument must be a pointer to an interface", false,
       untouched, untouchedErr},
      {"file body left unread", 403, "application/zip", std::string("PK\x03\x04zipdata", 11), true, true,
       "Received unexpected response status code '403 Forbidden' from Test API", false, untouched, untouchedErr},
      {"plain text into a record", 200, "text/plain", "hello", true, true,
       decodeErr + "The result argument must be a pointer to an interface", false, untouched, untouchedErr},
  };

  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // The handler runs long after this loop step. It refers to the array element itself, which
    // stays valid because the table is declared before the server and so is destroyed after it.
    server.http().Get("/case/" + std::to_string(i), [&c](const httplib::Request&, httplib::Response& res) {
      res.status = c.status;
      if (c.contentType != nullptr) {
        res.set_content(c.body, c.contentType);
      } else {
        // Sets the body directly because set_content would also add a Content-Type header, and
        // these rows need an answer without one.
        res.body = c.body;
      }
    });
  }
  server.Start();
  // One attempt per case: the 502 case is about its Content-Type, not retries.
  auto client = MustNew(server.URL(), {WithReadRetries({.MaxRetries = 0})});
  ASSERT_NE(client, nullptr);

  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // Fresh copies for each row, so that values stored by one answer cannot satisfy the
    // expectations of the next.
    Thing result = untouched;
    ServiceError failure = untouchedErr;
    ResponseResult out = client->DoReq({.Description = kDesc, .Method = "GET", .Path = "/case/" + std::to_string(i)},
                                       c.withResult ? Receiver::Into(result) : Receiver::None(),
                                       c.withFailure ? Receiver::Into(failure) : Receiver::None());
    // Holds for failed rows too: an error that came after an answer still carries the response,
    // and RespOf finds it in either outcome. The checks below dereference it, hence the fatal
    // form.
    ASSERT_NE(RespOf(out), nullptr) << c.name;
    EXPECT_EQ(StatusOf(out), c.status) << c.name;
    EXPECT_EQ(RespOf(out)->Body, c.body) << c.name;  // unpacked when the server compressed it
    // Every error after a response carries its status code.
    EXPECT_EQ(out ? c.status : out.error().Code(), c.status) << c.name;
    if (c.wantErr.empty()) {
      EXPECT_TRUE(out.has_value()) << c.name << ": " << ErrText(out);
    } else if (c.errIsPrefix) {
      // The text must be strictly longer than the prefix, so an error that lost the decoder's
      // reason fails here.
      EXPECT_TRUE(ErrText(out).starts_with(c.wantErr) && ErrText(out).size() > c.wantErr.size())
          << c.name << ": " << ErrText(out);
    } else {
      EXPECT_EQ(ErrText(out), c.wantErr) << c.name;
    }
    // Both records are compared after errors as well. A non-2xx body must not reach the result,
    // and a 2xx body must not reach the failure record.
    EXPECT_EQ(result, c.wantResult) << c.name;
    EXPECT_EQ(failure, c.wantFailure) << c.name;
  }
}

// A request that cannot be assembled or encoded fails before anything is sent.
TEST(DoReqTest, AssemblyFailuresSendNothing) {
  LoopbackServer server;
  // The base URL has a path of its own. The header row below expects "/api/x" in its error, which
  // shows that the relative path is joined below the base path.
  auto client = MustNew(server.URL() + "/api");
  ASSERT_NE(client, nullptr);
  const std::string encodeErr = std::string(kDesc) + " - error encoding data for request: ";
  // The expected texts tell the stages apart. An invalid method comes back without the
  // description, since building the request fails first and its error is passed on as it is. The
  // two body rows fail in the encoder and get the description in front. The form row fails because
  // the value of "a" is a list, where that encoder accepts only texts.
  struct Case {
    const char* name;
    RequestMeta meta;
    std::string wantErr;
  } cases[] = {
      {"invalid method", {.Description = kDesc, .Method = "GE T", .Path = "/x"}, R"(invalid method "GE T")"},
      {"body without media type",
       {.Description = kDesc, .Method = "POST", .Path = "/x", .BodyContent = Body(Value::Object{})},
       encodeErr + "Encoder not found for media type "},
      {"form body that is not a text map",
       {.Description = kDesc,
        .Method = "POST",
        .Path = "/x",
        .MediaType = "application/x-www-form-urlencoded",
        .BodyContent = Body(Value::Object{{"a", Value::Array{"1"}}})},
       encodeErr + "Error encoding data for request: serviceapi: xWwwFormUrlEncode: value to encode must be map from "
                   "string to string"},
      {"header value that would end the line",
       {.Description = kDesc, .Method = "GET", .Path = "/x", .Headers = {{"X-Evil", "a\r\nInjected: yes"}}},
       "Get \"" + server.URL() + "/api/x\": invalid header field value for \"X-Evil\""},
  };
  for (const Case& c : cases) {
    Thing result;
    ResponseResult out = client->DoReq(c.meta, Receiver::Into(result), Receiver::None());
    EXPECT_EQ(RespOf(out), nullptr) << c.name;
    EXPECT_EQ(ErrText(out), c.wantErr) << c.name;
  }

  // Kept out of the table because the expected text needs the error's own cause, which is known
  // only after the call.
  Thing result;
  ResponseResult badPath =
      client->DoReq({.Method = "GET", .Path = "http://bad host/"}, Receiver::Into(result), Receiver::None());
  ASSERT_FALSE(badPath.has_value());
  ASSERT_NE(badPath.error().Cause(), nullptr);
  EXPECT_EQ(badPath.error().Text(),
            "Provided URL path http://bad host/ is not valid: " + badPath.error().Cause()->Text());
  // The check the test is named for: after all the calls above, the one server they shared has
  // recorded no request.
  EXPECT_TRUE(server.Requests().empty());
}

// A test stream over fixed bytes whose rewinding can be refused or broken.
class ScriptedStream final : public BodyStream {
 public:
  ScriptedStream(std::string bytes, bool seekable, std::optional<Error> seekErr)
      : bytes_(std::move(bytes)), seekable_(seekable), seekErr_(std::move(seekErr)) {}
  // Copies the smaller of `n` and what is left, then moves the position. With the 11 bytes "raw
  // payload" and n = 8 the calls return 8, 3 and then 0, which is the end mark BodyStream asks
  // for. It goes on returning 0 until SeekStart resets the position.
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min(n, bytes_.size() - pos_);
    bytes_.copy(buf, k, pos_);
    pos_ += k;
    return k;
  }
  bool Seekable() const override { return seekable_; }
  Status SeekStart() override {
    // The scripted error is returned before the position moves, so a failed rewind leaves the
    // stream where it was. A stream with seekable_ false does not get this far in DoReq, which
    // asks Seekable() first.
    if (seekErr_) return Fail(*seekErr_);
    pos_ = 0;
    return {};
  }

 private:
  std::string bytes_;
  size_t pos_ = 0;
  bool seekable_;
  std::optional<Error> seekErr_;
};

// Plays a fixed series of answers and counts the attempts. `statuses` must not be empty, because
// Answer takes size() - 1 as the last index. The counter is atomic because the server's handler
// raises it while the test's thread reads it; it also makes the type impossible to copy, so
// handlers capture it by reference.
struct Script {
  std::vector<int> statuses;              // the answer to each attempt; the last repeats
  std::vector<std::string> retryAfter{};  // Retry-After of each attempt; empty: none
  std::atomic<size_t> hits{0};

  void Answer(httplib::Response& res) {
    // fetch_add returns the count before this attempt, so the first request gets index 0. With
    // {504, 504, 200} the attempts use indexes 0, 1 and 2; with {503} the index is held at 0 and
    // every attempt gets 503.
    size_t i = hits.fetch_add(1);
    res.status = statuses[std::min(i, statuses.size() - 1)];
    // Unlike the last status, the last Retry-After does not repeat: attempts beyond the list get
    // no such header, and an empty entry skips one attempt.
    if (i < retryAfter.size() && !retryAfter[i].empty()) res.set_header("Retry-After", retryAfter[i]);
    // Both bodies are valid JSON that the receivers accept, so an error in a retry test can come
    // from the status alone and not from decoding.
    res.set_content(res.status < 300 ? R"({"id":1})" : R"({"message":"try later"})", "application/json");
  }
};

// A frozen clock for the client's logger, so that whole log lines can be compared exactly.
const auto kFixedTime = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));

// The client's two lines for each retry, at kFixedTime.
std::string RetryLines(const std::vector<std::chrono::nanoseconds>& waits) {
  // Formats the time with a platform function instead of a literal, so the expected stamp follows
  // the time zone of the machine running the test.
  const std::string stamp = platform::LocalDateTimeText(kFixedTime) + " ";
  std::string out;
  // Each wait stands for one retry and gives two lines. No waits give an empty text, so a case
  // without retries also checks that nothing was logged.
  for (auto w : waits) {
    out += stamp + "Request to Test API service failed\n";
    out += stamp + "Retrying request in " + FormatDuration(w) + "\n";
  }
  return out;
}

// How a retry test sends its request and what it expects.
struct RetryCase {
  const char* name;
  const char* method;
  bool repeatable;
  std::vector<int> statuses;
  std::vector<std::string> retryAfter;
  std::vector<Option> options;  // besides the recorded sleep and log
  // Counts attempts, not retries, so it is one more than the number of entries in wantWaits.
  size_t wantHits;
  std::vector<std::chrono::nanoseconds> wantWaits;
  std::string wantErr;  // empty: success
};

// Sends the case's request (with a JSON body unless it is a GET) to a
// scripted server and checks attempts, waits, retry lines and outcome.
void RunRetryCase(const RetryCase& c) {
  // Adds the case name to every failure reported from this function, since the checks below do not
  // name the case themselves.
  SCOPED_TRACE(c.name);
  Script script{.statuses = c.statuses, .retryAfter = c.retryAfter};
  std::vector<std::string> bodies;
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  auto handler = [&](const httplib::Request& req, httplib::Response& res) {
    bodies.push_back(req.body);
    script.Answer(res);
  };
  server.http().Get("/r", handler);
  server.http().Post("/r", handler);
  server.Start();
  std::vector<std::chrono::nanoseconds> waits;
  std::string log;
  // The recorders go in first and the case's own options after them, so a case can override
  // anything set here. The fake sleep returns at once, yet the retry window still works: DoReq
  // leaves out the time really slept and counts the waits as asked for.
  std::vector<Option> opts = {WithSleep([&](auto d) { waits.push_back(d); }),
                              WithLogSink([&](std::string_view l) { log += l; }),
                              [](APIClient& cl) { cl.Logger.now = [] { return kFixedTime; }; }};
  opts.insert(opts.end(), c.options.begin(), c.options.end());
  auto client = MustNew(server.URL(), opts);
  ASSERT_NE(client, nullptr);

  RequestMeta meta{.Method = c.method, .Path = "/r", .Repeatable = c.repeatable};
  // A GET is sent without a body. Other methods carry one so that the last check can show it was
  // rewound before each retry.
  if (meta.Method != "GET") {
    meta.MediaType = "application/json";
    meta.BodyContent = Body(Value::Object{{"n", 1}});
  }
  Thing result;
  ServiceError failure;
  ResponseResult out = client->DoReq(meta, Receiver::Into(result), Receiver::Into(failure));
  client.reset();  // closes the kept-alive connection so the server stops at once
  // The handler appends to `bodies` without a lock, so the server is stopped before the recorded
  // values are read.
  server.Stop();

  // ErrText gives "<no error>" for a success, so one comparison covers both outcomes.
  EXPECT_EQ(ErrText(out), c.wantErr.empty() ? "<no error>" : c.wantErr);
  EXPECT_EQ(script.hits.load(), c.wantHits);
  EXPECT_EQ(waits, c.wantWaits);
  EXPECT_EQ(log, RetryLines(c.wantWaits));
  // Every attempt carried the whole body.
  EXPECT_EQ(bodies, std::vector<std::string>(c.wantHits, meta.Method == "GET" ? "" : "{\"n\":1}\n"));
}

// The bare status error, without a description or decoding reason. It fits only answers whose body
// decodes into the failure record.
std::string StatusErr(const char* status) {
  return std::string("Received unexpected response status code '") + status + "' from Test API";
}

// A client made by New repeats a read (GET, or a request marked Repeatable)
// after a 502, 503 or 504: three attempts at most, waiting 1s then 2s, all
// within ten seconds. Writes, and every other status, get one attempt.
TEST(DoReqTest, DefaultClientRetriesTransientFailuresOfReads) {
  // The window row, traced: the first retry would start about 1s into the call, within 2500ms, so
  // it is made. The next wait would be 2s, and 1s + 2s is over the window, so the call ends after
  // two attempts and one wait although five retries are allowed. In the "503 throughout" row the
  // default limit of two retries ends it instead, after 1s and 2s.
  const RetryCase cases[] = {
      {"GET 502 then 200", "GET", false, {502, 200}, {}, {}, 2, {1s}, ""},
      {"GET 504 twice then 200", "GET", false, {504, 504, 200}, {}, {}, 3, {1s, 2s}, ""},
      {"GET 503 throughout", "GET", false, {503}, {}, {}, 3, {1s, 2s}, StatusErr("503 Service Unavailable")},
      {"read query marked repeatable", "POST", true, {502, 200}, {}, {}, 2, {1s}, ""},
      {"write not retried", "POST", false, {502}, {}, {}, 1, {}, StatusErr("502 Bad Gateway")},
      {"GET 500 not retried", "GET", false, {500}, {}, {}, 1, {}, StatusErr("500 Internal Server Error")},
      {"GET 501 not retried", "GET", false, {501}, {}, {}, 1, {}, StatusErr("501 Not Implemented")},
      {"GET 404 not retried", "GET", false, {404}, {}, {}, 1, {}, StatusErr("404 Not Found")},
      {"no retry past the window",
       "GET",
       false,
       {503},
       {},
       {WithReadRetries({.MaxRetries = 5, .InitRetryInterval = 1s, .Window = 2500ms})},
       2,
       {1s},
       StatusErr("503 Service Unavailable")},
      {"read retries switched off",
       "GET",
       false,
       {503},
       {},
       {WithReadRetries({.MaxRetries = 0})},
       1,
       {},
       StatusErr("503 Service Unavailable")},
  };
  for (const RetryCase& c : cases) RunRetryCase(c);
}

// A 403 or 429 (GitHub's rate limits) whose Retry-After asks for at most a
// minute is waited out and the request, a write too, is sent once more; a
// longer or malformed wait, or a second one, ends the call as before.
TEST(DoReqTest, ShortRetryAfterOfARateLimitIsWaitedOutOnce) {
  // Most rows use POST, for which the read retries do not apply, so any second attempt comes from
  // Retry-After alone. The limit is inclusive: 60 is waited out and 61 is not. The 429 row sends
  // the header twice but gets one wait of 2s, because DoReq honours it once per call. A date does
  // not parse as whole seconds and counts as no request to wait.
  const RetryCase cases[] = {
      {"403, Retry-After 1, then created", "POST", false, {403, 201}, {"1"}, {}, 2, {1s}, ""},
      {"429 asks twice, waited out once",
       "POST",
       false,
       {429},
       {"2", "2"},
       {},
       2,
       {2s},
       StatusErr("429 Too Many Requests")},
      {"a minute is still waited out", "POST", false, {403, 201}, {"60"}, {}, 2, {60s}, ""},
      {"longer than a minute", "POST", false, {403}, {"61"}, {}, 1, {}, StatusErr("403 Forbidden")},
      {"no Retry-After", "POST", false, {403}, {}, {}, 1, {}, StatusErr("403 Forbidden")},
      {"Retry-After as a date",
       "POST",
       false,
       {403},
       {"Wed, 21 Oct 2015 07:28:00 GMT"},
       {},
       1,
       {},
       StatusErr("403 Forbidden")},
      {"not a rate-limit status", "POST", false, {500}, {"1"}, {}, 1, {}, StatusErr("500 Internal Server Error")},
      {"switched off", "POST", false, {403}, {"1"}, {WithMaxRetryAfter(0s)}, 1, {}, StatusErr("403 Forbidden")},
  };
  for (const RetryCase& c : cases) RunRetryCase(c);
}

// Whatever a server echoes, the token of the request (and a password in the
// base URL) never reaches the caller: not through the error record, the
// result or a transport error; the base URL's user
// information is never shown.
TEST(DoReqTest, EchoedSecretsNeverReachTheCaller) {
  const std::string token = "ghp_EchoedToken1234567890";
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  // Sends the received Authorization value back inside an error record; the /ok route does the
  // same in a successful answer. That covers both receivers.
  server.http().Get("/echo", [](const httplib::Request& req, httplib::Response& res) {
    const std::string auth = req.get_header_value("Authorization");
    res.status = 401;
    res.set_content(R"({"message":"Bad credentials: )" + auth + R"("})", "application/json");
  });
  server.http().Get("/ok", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(R"({"name":"you sent )" + req.get_header_value("Authorization") + R"("})", "application/json");
  });
  server.Start();
  auto client = MustNew(server.URL());
  ASSERT_NE(client, nullptr);
  const std::map<std::string, std::string> auth = {{"Authorization", "Bearer " + token}};

  Thing result;
  ServiceError failure;
  ResponseResult out = client->DoReq({.Method = "GET", .Path = "/echo", .Headers = auth}, Receiver::Into(result),
                                     Receiver::Into(failure));
  // Only the token is replaced. The word "Bearer" stays, so the message remains readable.
  EXPECT_EQ(failure.Message, "Bad credentials: Bearer ***");
  EXPECT_EQ(ErrText(out), StatusErr("401 Unauthorized"));
  out =
      client->DoReq({.Method = "GET", .Path = "/ok", .Headers = auth}, Receiver::Into(result), Receiver::Into(failure));
  EXPECT_EQ(ErrText(out), "<no error>");
  EXPECT_EQ(result.Name, "you sent Bearer ***");

  int port;
  {
    // Starting a server and letting it go out of scope yields a local port number where connecting
    // fails, which gives a transport error without leaving the machine.
    LoopbackServer closed(LoopbackServer::Serving::kAfterRoutes);
    closed.Start();
    port = closed.port();
  }  // nothing listens there any more
  // Retries are switched off because this client keeps the real sleep: a failed GET would
  // otherwise wait 1s and then 2s before giving up.
  auto withUserinfo = MustNew("http://x-access-token:" + token + "@127.0.0.1:" + std::to_string(port),
                              {WithReadRetries({.MaxRetries = 0})});
  ASSERT_NE(withUserinfo, nullptr);
  out = withUserinfo->DoReq({.Method = "GET", .Path = "/x"}, Receiver::Into(result), Receiver::None());
  const std::string prefix = "Get \"http://***@127.0.0.1:" + std::to_string(port) + "/x\": ";
  // Only the beginning is compared, as the rest is the transport's own reason for the failed
  // connection.
  EXPECT_TRUE(ErrText(out).starts_with(prefix)) << ErrText(out);

  // Here New itself fails, before there is any request to take secrets from, so the user
  // information has to be cut from the URL that the message quotes.
  auto unparsable = New(kService, "https://x-access-token:" + token + "@bad host/");
  ASSERT_FALSE(unparsable);
  EXPECT_TRUE(unparsable.error().Text().starts_with("Provided base URL https://***@bad host/ is not valid: "))
      << unparsable.error().Text();
}

// A Content-Type that echoes the token: the media type is lower-cased before
// it is quoted, so a token of lower-case hex digits (as the classic ones are)
// would still come out as sent.
TEST(DoReqTest, SecretsEchoedInTheContentTypeNeverReachTheCaller) {
  const std::string token = "0123456789abcdef0123456789abcdef01234567";
  struct Case {
    const char* name;
    std::string contentType;
    std::string wantErr;
  };
  // The two rows leave DoReq at different points. The first header parses, and its media type is
  // quoted by the decoder lookup, so the text starts with the description. The second is refused
  // by the header parser, which quotes the repeated parameter name, and that error has no
  // description.
  const Case cases[] = {
      {"as the media type", "text/" + token,
       std::string(kDesc) +
           " - error decoding data for response: Decoder not found for response content type text/***"},
      {"as a parameter name, twice", "application/json; " + token + "=a; " + token + "=b",
       R"(Error parsing Content-Type header in response: duplicate parameter name "***")"},
  };
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  for (size_t i = 0; i < std::size(cases); ++i) {
    server.http().Get("/case/" + std::to_string(i), [&c = cases[i]](const httplib::Request&, httplib::Response& res) {
      res.set_content("{}", c.contentType);
    });
  }
  server.Start();
  auto client = MustNew(server.URL());
  ASSERT_NE(client, nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) {
    Thing result;
    ResponseResult out = client->DoReq({.Description = kDesc,
                                        .Method = "GET",
                                        .Path = "/case/" + std::to_string(i),
                                        .Headers = {{"Authorization", "token " + token}}},
                                       Receiver::Into(result), Receiver::None());
    EXPECT_EQ(ErrText(out), cases[i].wantErr) << cases[i].name;
  }
}

// An echo that only decoding turns into the token, in an error record, and
// one in an error page that does not decode: the caller sees neither, and
// the page's error keeps its status.
TEST(DoReqTest, SecretsEchoedInEscapesNeverReachTheCaller) {
  const std::string token = "ghp_EchoedToken1234567890";
  // "%5Cu0067" once the JSON string is read: a percent-escaped backslash,
  // then "u0067", the JSON escape of the "g" that starts the token.
  const std::string onlyDecodingShows = R"(\u0025\u0035Cu0067)" + token.substr(1);
  LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
  server.http().Get("/json", [&](const httplib::Request&, httplib::Response& res) {
    res.status = 401;
    // The two fields hide the token differently. The message needs the JSON escapes read first and
    // then the percent escape and the inner one; the URL holds only "%67" for the first letter,
    // which JSON decoding leaves as it is.
    res.set_content(R"({"message":"Bad credentials: )" + onlyDecodingShows +
                        R"(","documentation_url":"https://docs.example/?t=%67)" + token.substr(1) + R"("})",
                    "application/json");
  });
  server.http().Get("/html", [&](const httplib::Request&, httplib::Response& res) {
    // A 502 would be repeated by the default read retries, with real waits; the client below
    // therefore has them switched off.
    res.status = 502;
    res.set_content(R"(<p>upstream said: Bearer \u0067)" + token.substr(1) + "</p>", "text/html");
  });
  server.Start();
  auto client = MustNew(server.URL(), {WithReadRetries({.MaxRetries = 0})});
  ASSERT_NE(client, nullptr);
  const std::map<std::string, std::string> auth = {{"Authorization", "Bearer " + token}};

  Thing result;
  ServiceError failure;
  ResponseResult out = client->DoReq({.Description = kDesc, .Method = "GET", .Path = "/json", .Headers = auth},
                                     Receiver::Into(result), Receiver::Into(failure));
  // The whole escaped form gives way to "***", including the escape of the first letter, and the
  // text around it is kept.
  EXPECT_EQ(failure, (ServiceError{"Bad credentials: ***", "https://docs.example/?t=***"}));
  EXPECT_EQ(ErrText(out), StatusErr("401 Unauthorized"));

  out = client->DoReq({.Description = kDesc, .Method = "GET", .Path = "/html", .Headers = auth}, Receiver::Into(result),
                      Receiver::Into(failure));
  EXPECT_EQ(ErrText(out), StatusErr("502 Bad Gateway") + ": " + kDesc +
                              " - error decoding data for response: Decoder not found for response content type "
                              "text/html");
  ASSERT_NE(RespOf(out), nullptr);
  // The page was never decoded, but its body stays on the response that the error carries, so it
  // has to be cleaned there too. The JSON-style escape in front of the token is replaced along
  // with it.
  EXPECT_EQ(RespOf(out)->Body, "<p>upstream said: Bearer ***</p>");
  EXPECT_EQ(StatusOf(out), 502);
}

// Uses POST without Repeatable, so the client's own read retries stay out of it and each retry
// comes from the Retrier. With three retries starting at 1s, an endless 503 gives four attempts
// and waits of 1s, 2s and 4s. A 500 is retried under this policy while a 501 is not, and the
// outcome reported is that of the last attempt.
TEST(DoReqTest, RetriesUnderAnInjectedPolicy) {
  struct Case {
    const char* name;
    std::vector<int> statuses;
    size_t wantHits;
    std::vector<std::chrono::nanoseconds> wantWaits;
    std::string wantErr;
  } cases[] = {
      {"503 retried until it succeeds", {503, 503, 200}, 3, {1s, 2s}, ""},
      {"503 until the retries run out",
       {503},
       4,
       {1s, 2s, 4s},
       "Received unexpected response status code '503 Service Unavailable' from Test API"},
      {"501 not retried", {501}, 1, {}, "Received unexpected response status code '501 Not Implemented' from Test API"},
      {"500 then a client error",
       {500, 404},
       2,
       {1s},
       "Received unexpected response status code '404 Not Found' from Test API"},
  };
  const auto fixedTime = std::chrono::system_clock::time_point(std::chrono::seconds(1700000000));
  const std::string stamp = platform::LocalDateTimeText(fixedTime) + " ";

  for (const Case& c : cases) {
    // A new script, server and set of recorders for each row, so that counts start from zero.
    Script script{.statuses = c.statuses};
    std::vector<std::string> bodies;
    LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
    server.http().Post("/things", [&](const httplib::Request& req, httplib::Response& res) {
      bodies.push_back(req.body);
      script.Answer(res);
    });
    server.Start();
    std::vector<std::chrono::nanoseconds> waits;
    std::string log;
    auto client = MustNew(server.URL(), {WithRetrier(3, 1s), WithSleep([&](auto d) { waits.push_back(d); }),
                                         WithLogSink([&](std::string_view l) { log += l; }),
                                         [&](APIClient& cl) { cl.Logger.now = [&] { return fixedTime; }; }});
    ASSERT_NE(client, nullptr);

    Thing result;
    ServiceError failure;
    ResponseResult out = client->DoReq({.Method = "POST",
                                        .Path = "/things",
                                        .MediaType = "application/json",
                                        .BodyContent = Body(Value::Object{{"n", 1}})},
                                       Receiver::Into(result), Receiver::Into(failure));
    client.reset();  // closes the kept-alive connection so the server stops at once
    server.Stop();

    EXPECT_EQ(ErrText(out), c.wantErr.empty() ? "<no error>" : c.wantErr) << c.name;
    EXPECT_EQ(script.hits.load(), c.wantHits) << c.name;
    EXPECT_EQ(waits, c.wantWaits) << c.name;
    // Every attempt carried the whole body: it was rewound before each retry.
    EXPECT_EQ(bodies, std::vector<std::string>(c.wantHits, "{\"n\":1}\n")) << c.name;
    std::string wantLog;
    for (auto w : c.wantWaits) {
      wantLog += stamp + "Request to Test API service failed\n";
      wantLog += stamp + "Retrying request in " + FormatDuration(w) + "\n";
    }
    EXPECT_EQ(log, wantLog) << c.name;
  }
}

// The body is sent as a stream with encoding disabled. An encoded body would be replaced by an
// in-memory stream, which can always be rewound, and neither failure could occur.
TEST(DoReqTest, BodyThatCannotBeRewoundFailsBeforeTheSecondAttempt) {
  const Error diskGone("read /tmp/upload: input/output error");
  struct Case {
    const char* name;
    bool seekable;
    std::optional<Error> seekErr;
    std::string wantErr;
  } cases[] = {
      {"stream cannot seek", false, std::nullopt, "Request body must be seekable in order for request to be retryable"},
      {"seek fails", true, diskGone, diskGone.Text()},
  };
  for (const Case& c : cases) {
    // The constant 503 makes the Retrier ask for another attempt, which is when DoReq tries to
    // rewind the body.
    Script script{.statuses = {503}};
    std::vector<std::string> bodies;
    LoopbackServer server(LoopbackServer::Serving::kAfterRoutes);
    server.http().Put("/upload", [&](const httplib::Request& req, httplib::Response& res) {
      bodies.push_back(req.body);
      script.Answer(res);
    });
    server.Start();
    // A wait of zero keeps the real sleep from delaying the test, and the sink drops the retry
    // lines, which are not checked here.
    auto client = MustNew(server.URL(), {WithRetrier(2, 0ns), WithLogSink([](std::string_view) {})});
    ASSERT_NE(client, nullptr);

    Thing result;
    ResponseResult out =
        client->DoReq({.Method = "PUT",
                       .Path = "/upload",
                       .MediaType = "application/octet-stream",
                       .BodyContent = Body(std::make_shared<ScriptedStream>("raw payload", c.seekable, c.seekErr)),
                       .DisableEncoding = true},
                      Receiver::Into(result), Receiver::None());
    client.reset();  // closes the kept-alive connection so the server stops at once
    server.Stop();
    // Although the server did answer 503, the rewind error is returned without that response: the
    // call ended on the client's side.
    EXPECT_EQ(RespOf(out), nullptr) << c.name;
    EXPECT_EQ(ErrText(out), c.wantErr) << c.name;
    if (c.seekErr) {
      // Beyond the equal text, the error must still be recognised as the original one, so callers
      // can test for the cause.
      EXPECT_TRUE(!out && out.error().Is(*c.seekErr)) << c.name;
    }
    // Exactly one body arrived, complete, so no second attempt was sent with an empty or partial
    // one.
    EXPECT_EQ(bodies, std::vector<std::string>{"raw payload"}) << c.name;
  }
}

TEST(DoReqTest, TransportFailureCarriesStatusZeroAndIsRetried) {
  int port;
  {
    LoopbackServer closed(LoopbackServer::Serving::kAfterRoutes);
    closed.Start();
    port = closed.port();
  }  // stopped: nothing listens there any more
  const std::string url = "http://127.0.0.1:" + std::to_string(port);
  std::vector<std::chrono::nanoseconds> waits;
  std::vector<std::string> lines;
  // The Retrier's two retries wait 5ms and 10ms. When it then declines, the default read retries
  // are asked for this GET as well, but they share the same retry count; it has already reached
  // their limit of two, so they add no attempt.
  auto client = MustNew(url, {WithRetrier(2, 5ms), WithSleep([&](auto d) { waits.push_back(d); }),
                              WithLogSink([&](std::string_view l) { lines.emplace_back(l); })});
  ASSERT_NE(client, nullptr);

  Thing result;
  ResponseResult out =
      client->DoReq({.Method = "GET", .Path = "/repos/o/r/pulls/7"}, Receiver::Into(result), Receiver::None());
  EXPECT_EQ(RespOf(out), nullptr);
  // Zero is what StatusOf gives when no answer was received, so it cannot be confused with an HTTP
  // status.
  EXPECT_EQ(StatusOf(out), 0);
  const std::string prefix = "Get \"" + url + "/repos/o/r/pulls/7\": ";
  // The method and full URL come first and some reason must follow; its wording is left open
  // because it belongs to the transport.
  EXPECT_TRUE(ErrText(out).starts_with(prefix) && ErrText(out).size() > prefix.size()) << ErrText(out);
  EXPECT_EQ(waits, (std::vector<std::chrono::nanoseconds>{5ms, 10ms}));
  // Two retries with two log lines each. The final failure is returned to the caller and not
  // logged.
  EXPECT_EQ(lines.size(), 4u);
}

}  // namespace
}  // namespace nw::apiclient
