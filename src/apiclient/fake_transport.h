#pragma once
// Test support: a transport that answers from a script instead of the
// network, so that tests run the real client (request building, retries,
// decoding and error texts) over it. Linked into tests only.

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apiclient/api.h"
#include "apiclient/client.h"
#include "apiclient/request.h"
#include "apiclient/transport.h"

namespace nw::apiclient::testing {

// One scripted answer: a response, or (with a transport error reason) none.
struct Answer {
  int status = 200;
  std::string body{};
  // Sent as given; none: "Content-Type: application/json; charset=utf-8".
  std::vector<std::pair<std::string, std::string>> headers{};
  // Not empty: the request fails in the transport with this reason, in the
  // text every transport uses (TransportErrorText).
  std::string transportError{};
};

// An answer that never came: the connection was refused.
Answer Unreachable();

// A request as the transport saw it, its body read in full.
struct SentRequest {
  std::string Method;
  std::string URL;
  std::vector<std::pair<std::string, std::string>> Header;
  std::string Body;
  // Set by the classifier: which script answered it.
  int route = 0;
};

class FakeTransport final : public Transport {
 public:
  // Names the script that answers a request; none: every request is route 0.
  using Classifier = std::function<int(const SentRequest&)>;
  explicit FakeTransport(Classifier classify = nullptr) : classify_(std::move(classify)) {}

  // The answers for `route`, given in order; the last one repeats. A request
  // to a route without answers fails the running test and gets a 404.
  void On(int route, std::vector<Answer> answers);

  Result<std::shared_ptr<Response>> Do(const Request& req) override;

  // Every request received, in order (retries included).
  const std::vector<SentRequest>& Requests() const { return requests_; }

 private:
  Classifier classify_;
  std::map<int, std::vector<Answer>> answers_;
  std::map<int, size_t> next_;
  std::vector<SentRequest> requests_;
};

// Creates the real client for `service` at `baseURL` over `transport`, with
// waits between attempts that return at once and the retry lines dropped;
// `opts` are applied after.
[[nodiscard]] Result<std::shared_ptr<APIClientImpl>> NewClientOver(std::shared_ptr<Transport> transport,
                                                                   std::string_view service, std::string_view baseURL,
                                                                   std::vector<Option> opts = {});

}  // namespace nw::apiclient::testing
