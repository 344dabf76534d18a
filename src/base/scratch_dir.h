#pragma once
// For the platform's tests: a fresh directory under the system's temporary
// directory, removed with its content (whatever its modes) when destroyed.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace nw::platform::testing {

class ScratchDir {
 public:
  ScratchDir() {
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    std::filesystem::path dir;
    do {
      dir = base / ("nwplat" + std::to_string(rd()) + std::to_string(rd()));
    } while (!std::filesystem::create_directory(dir));
    path_ = dir.string();
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& path() const { return path_; }

  // Writes `content` to the file `name` in the directory; returns its path.
  std::string Write(const std::string& name, const std::string& content) const {
    std::ofstream(*this / name, std::ios::binary) << content;
    return *this / name;
  }

 private:
  std::string path_;
};

}  // namespace nw::platform::testing
