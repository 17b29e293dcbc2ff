// The reference the download benchmarks measure themselves against: the curl program
// fetching the same file from the same loopback server.
#pragma once

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdint>
#include <filesystem>
#include <string>

extern char** environ;

namespace bench_support {

// Times `curl --silent --fail --output <destination> <url>` once per iteration, the folder of
// `destination` emptied (untimed) before each; `size` bytes count as processed per run.
inline void runCurlProgram(benchmark::State& state, const std::string& url,
                           const std::filesystem::path& destination, std::int64_t size) {
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::remove_all(destination.parent_path());
    std::filesystem::create_directories(destination.parent_path());
    state.ResumeTiming();
    const std::string output = destination.string();
    const char* argv[] = {"curl", "--silent", "--fail", "--output", output.c_str(), url.c_str(), nullptr};
    pid_t child = 0;
    if (::posix_spawnp(&child, "curl", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
      state.SkipWithError("cannot start curl");
      return;
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("curl failed");
      return;
    }
  }
  state.SetBytesProcessed(state.iterations() * size);
}

}  // namespace bench_support
