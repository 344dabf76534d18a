#pragma once
// The record of the GitHub requests a server received (control requests are
// not recorded), in the order their answers were decided.

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/descriptor.h"
#include "fake_github/http.h"

namespace nw::fake_github {

// One received request and the status it was answered with.
struct LoggedRequest {
  std::string Method;                          // "method"
  std::string Path;                            // "path": path with query, as sent
  std::map<std::string, std::string> Headers;  // "headers": names as sent; repeated ones joined by ", "
  std::string Body;                            // "body"
  int64_t Status = 0;                          // "status": 0 when the connection was dropped
  static const RecordDescriptor& Descriptor();
};

// The log; safe for concurrent use.
class RequestLog {
 public:
  void Add(const HttpRequest& req, int status);
  std::vector<LoggedRequest> Entries() const;
  void Clear();

 private:
  mutable std::mutex mu_;
  std::vector<LoggedRequest> entries_;
};

}  // namespace nw::fake_github
