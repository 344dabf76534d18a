#pragma once
// Small described records that the client's tests decode into. Test code only.

#include <cstdint>
#include <string>
#include <vector>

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

}  // namespace nw::apiclient::testing
