// What the download benchmarks fetch: one large file of a fixed byte pattern on a loopback
// hub, and a scratch folder for the copies, removed at the end.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "tests/support/http/HubTestServer.hpp"

namespace bench_support {

struct LoopbackFile {
  // Serves `size` bytes at `path` of `repo`; the folder's name starts with `folderPrefix`.
  LoopbackFile(const std::string& repo, const std::string& path, std::int64_t size,
               const std::string& folderPrefix) {
    std::string content(static_cast<std::size_t>(size), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
    hub.addFile(repo, path, std::move(content));
    folder = std::filesystem::temp_directory_path() / (folderPrefix + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
  }
  ~LoopbackFile() { std::filesystem::remove_all(folder); }
  LoopbackFile(const LoopbackFile&) = delete;
  LoopbackFile& operator=(const LoopbackFile&) = delete;

  testing_support::HubTestServer hub;
  std::filesystem::path folder;
};

}  // namespace bench_support
