// Helpers of the hub client tests: a scratch folder, environment variables restored at
// the end of a test, and a loopback hub holding one small repository.
#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "Tallow/hub/HubApi.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace tallow::testing {

class ScopedEnvironment {
 public:
  ~ScopedEnvironment() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        ::setenv(name.c_str(), value->c_str(), 1);
      } else {
        ::unsetenv(name.c_str());
      }
    }
  }
  void set(const std::string& name, const std::optional<std::string>& value) {
    if (!saved_.count(name)) {
      const char* old = std::getenv(name.c_str());
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    if (value) {
      ::setenv(name.c_str(), value->c_str(), 1);
    } else {
      ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

inline std::filesystem::path scratchFolder(const std::string& name) {
  static int counter = 0;
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tallow-" + name + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  return folder;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline HubApi makeHub(const testing_support::HubTestServer& server, const std::filesystem::path& base,
                      std::optional<bool> offline = std::nullopt,
                      std::optional<std::string> token = std::string()) {
  HubApi::Options options;
  options.downloadBase = base;
  options.endpoint = server.baseUrl();
  options.hfToken = std::move(token);
  options.useOfflineMode = offline;
  return HubApi(options);
}

}  // namespace tallow::testing
