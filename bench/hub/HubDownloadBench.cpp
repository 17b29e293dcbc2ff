// Downloads one 200 MB model file from a loopback hub, through the file downloader and
// through the curl program, side by side in one run, so their throughputs compare directly
// (bytes_per_second of each). Run from build/bench/hub/:
//   ./bench_hub_download --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Rivulet/hub/FileDownloader.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/CurlProgram.hpp"
#include "bench/support/LoopbackFile.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRepo = "RivuletLabs/bench-coreml";
constexpr const char* kPath = "Encoder.mlmodelc/weights/weight.bin";
constexpr std::int64_t kSize = 200LL * 1024 * 1024;

// The registry the downloader asks is the loopback hub.
struct Fixture : bench_support::LoopbackFile {
  Fixture() : LoopbackFile(kRepo, kPath, kSize, "hub-bench-") {
    ::setenv("REGISTRY_URL", hub.baseUrl().c_str(), 1);
  }
};

Fixture& fixture() {
  static Fixture instance;
  return instance;
}

void BM_FileDownloader(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path destination = f.folder / "downloader" / "weight.bin";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(destination.parent_path());
    state.ResumeTiming();
    rivulet::FileDownloader::ensure(rivulet::RemoteFile{kPath, kSize}, kRepo, destination, false, {},
                                    std::nullopt, nullptr);
  }
  if (fs::file_size(destination) != static_cast<std::uintmax_t>(kSize)) state.SkipWithError("wrong size");
  state.SetBytesProcessed(state.iterations() * kSize);
}

void BM_CurlProgram(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path destination = f.folder / "curl" / "weight.bin";
  const std::string url = rivulet::ModelRegistry::resolveModel(kRepo, kPath).string();
  bench_support::runCurlProgram(state, url, destination, kSize);
}

BENCHMARK(BM_FileDownloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
