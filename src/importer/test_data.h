#pragma once
// Test support: the files under src/importer/testdata/, found through
// NW_SOURCE_DIR (set by CTest).

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <string_view>

#include "base/platform.h"

namespace nw::importer::testing {

inline std::string TestDataPath(std::string_view name) {
  const char* src = std::getenv("NW_SOURCE_DIR");
  return std::string(src ? src : ".") + "/src/importer/testdata/" + std::string(name);
}

// The file's text; fails the test and returns "" when it cannot be read.
inline std::string ReadTestData(std::string_view name) {
  auto text = platform::ReadFile(TestDataPath(name));
  if (!text) {
    ADD_FAILURE() << TestDataPath(name) << ": " << text.error().Text();
    return "";
  }
  return *text;
}

}  // namespace nw::importer::testing
