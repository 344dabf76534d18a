#pragma once
// A count with its noun in the importer's messages: "1 finding", "2 findings".

#include <cstdint>
#include <string>
#include <string_view>

namespace nw::importer {

inline std::string Counted(int64_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + " " + std::string(n == 1 ? one : many);
}

}  // namespace nw::importer
