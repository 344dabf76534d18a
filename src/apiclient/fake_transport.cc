/*
 * Plays scripted answers to the client and keeps a copy of what it sent. Do reads the body, lets
 * the classifier pick a route, records the request and then takes that route's next answer. The
 * position within each script lives in next_, so retries of one request walk through the answers
 * in order.
 */
#include "apiclient/fake_transport.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace nw::apiclient::testing {

Answer Unreachable() { return Answer{.status = 0, .transportError = "Failed to connect: Connection refused"}; }

void FakeTransport::On(int route, std::vector<Answer> answers) {
  // Calling this again for a route replaces its script and starts it from the first answer.
  answers_[route] = std::move(answers);
  next_[route] = 0;
}

Result<std::shared_ptr<Response>> FakeTransport::Do(const Request& req) {
  SentRequest sent{.Method = req.Method, .URL = req.URL, .Header = req.Header, .Body = {}};
  // Reading leaves the stream at its end and nothing here rewinds it, so another attempt must seek
  // to the start first.
  if (req.Body) {
    char buf[4096];
    while (true) {
      Result<size_t> n = req.Body->Read(buf, sizeof buf);
      if (!n) return Fail(Error::WithCause(TransportErrorText(req.Method, req.URL, n.error().Text()), n.error()));
      if (*n == 0) break;
      sent.Body.append(buf, *n);
    }
  }
  // Classifying after the body is read lets the classifier choose by body as well as by URL.
  sent.route = classify_ ? classify_(sent) : 0;
  requests_.push_back(sent);

  auto resp = std::make_shared<Response>();
  auto it = answers_.find(sent.route);
  if (it == answers_.end() || it->second.empty()) {
    ADD_FAILURE() << "unexpected request " << sent.Method << " " << sent.URL << "\n" << sent.Body;
    resp->StatusCode = 404;
    resp->Status = StatusLine(404, "");
    return resp;
  }
  size_t& n = next_[sent.route];
  // With two answers, calls 0, 1 and 2 take indexes 0, 1 and 1. The empty check above keeps size()
  // - 1 from wrapping.
  const Answer& a = it->second[std::min(n, it->second.size() - 1)];
  ++n;
  if (!a.transportError.empty()) return Fail(Error(TransportErrorText(req.Method, req.URL, a.transportError)));
  resp->StatusCode = a.status;
  resp->Status = StatusLine(a.status, "");
  resp->Header = a.headers;
  if (resp->Header.empty()) resp->Header = {{"Content-Type", "application/json; charset=utf-8"}};
  resp->Body = a.body;
  resp->ContentLengthKnown = true;
  resp->ContentLength = static_cast<int64_t>(a.body.size());
  return resp;
}

Result<std::shared_ptr<APIClientImpl>> NewClientOver(std::shared_ptr<Transport> transport, std::string_view service,
                                                     std::string_view baseURL, std::vector<Option> opts) {
  opts.insert(opts.begin(), {WithTransport(std::move(transport)), WithSleep([](std::chrono::nanoseconds) {}),
                             WithLogSink([](std::string_view) {})});
  return New(service, baseURL, opts);
}

}  // namespace nw::apiclient::testing
