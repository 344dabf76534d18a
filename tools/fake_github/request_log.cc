/*
 * Keeps the received requests in a mutex-guarded vector, oldest first, and describes an entry's
 * members under their JSON names. Add flattens a request into an entry before it takes the lock,
 * so the lock covers only the append. Entries hands back a copy, which a caller can walk while
 * other threads keep adding.
 */
#include "fake_github/request_log.h"

namespace nw::fake_github {

const RecordDescriptor& LoggedRequest::Descriptor() {
  static const RecordDescriptor d = RecordBuilder<LoggedRequest>("LoggedRequest")
                                        .Field("Method", &LoggedRequest::Method, "method")
                                        .Field("Path", &LoggedRequest::Path, "path")
                                        .Field("Headers", &LoggedRequest::Headers, "headers")
                                        .Field("Body", &LoggedRequest::Body, "body")
                                        .Field("Status", &LoggedRequest::Status, "status")
                                        .Build();
  return d;
}

void RequestLog::Add(const HttpRequest& req, int status) {
  LoggedRequest entry{.Method = req.method, .Path = req.target, .Headers = {}, .Body = req.body, .Status = status};
  for (const auto& [name, value] : req.headers) {
    // Headers "Accept: a" and "Accept: b" become one value "a, b"; names that differ in case stay
    // separate keys.
    auto [it, fresh] = entry.Headers.emplace(name, value);
    if (!fresh) it->second += ", " + value;
  }
  std::lock_guard<std::mutex> lock(mu_);
  entries_.push_back(std::move(entry));
}

std::vector<LoggedRequest> RequestLog::Entries() const {
  std::lock_guard<std::mutex> lock(mu_);
  return entries_;
}

void RequestLog::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  entries_.clear();
}

}  // namespace nw::fake_github
