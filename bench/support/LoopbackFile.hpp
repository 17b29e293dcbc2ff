// What the download benchmarks fetch: one large file of a fixed byte pattern on a loopback
// hub (a model's 200 MB weights), and a scratch folder for the copies, removed at the end.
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
  static constexpr const char* kPath = "Encoder.mlmodelc/weights/weight.bin";
  static constexpr std::int64_t kSize = 200LL * 1024 * 1024;

  // Serves kSize bytes at kPath of `repo`; the folder's name starts with `folderPrefix`.
  LoopbackFile(const std::string& repo, const std::string& folderPrefix) {
    std::string content(static_cast<std::size_t>(kSize), '\0');
    for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>((i * 131) >> 7);
    hub.addFile(repo, kPath, std::move(content));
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
