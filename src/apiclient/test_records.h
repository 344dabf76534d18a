#pragma once
// Small described records that the client's tests decode into, and what
// they read from DoReq's answers. Test code only.

#include <cstdint>
#include <string>
#include <vector>

#include "apiclient/api.h"
#include "base/descriptor.h"

namespace nw::apiclient::testing {

// A result record.
struct Thing {
  int64_t ID = 0;
  std::string Name{};
  std::vector<std::string> Tags{};

  bool operator==(const Thing&) const = default;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d = RecordBuilder<Thing>("Thing")
                                          .Field("ID", &Thing::ID, "id")
                                          .Field("Name", &Thing::Name, "name")
                                          .Field("Tags", &Thing::Tags, "tags")
                                          .Build();
    return d;
  }
};

// A service's error body, like GitHub's.
struct ServiceError {
  std::string Message{};
  std::string DocumentationURL{};

  bool operator==(const ServiceError&) const = default;
  static const RecordDescriptor& Descriptor() {
    static const RecordDescriptor d =
        RecordBuilder<ServiceError>("ServiceError")
            .Field("Message", &ServiceError::Message, "message")
            .Field("DocumentationURL", &ServiceError::DocumentationURL, "documentation_url")
            .Build();
    return d;
  }
};

// The error text of a call, or "<no error>".
inline std::string ErrText(const ResponseResult& out) { return out ? "<no error>" : out.error().Text(); }

// The response of a call, also the one behind its error; nullptr when none.
inline std::shared_ptr<Response> RespOf(const ResponseResult& out) { return out ? *out : ResponseOf(out.error()); }

// The status code of a call's response, 0 when none was received.
inline int StatusOf(const ResponseResult& out) {
  std::shared_ptr<Response> resp = RespOf(out);
  return resp ? resp->StatusCode : 0;
}

}  // namespace nw::apiclient::testing
