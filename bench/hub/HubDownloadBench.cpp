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
#include "bench/support/SharedFixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRepo = "RivuletLabs/bench-coreml";

// The registry the downloader asks is the loopback hub.
struct Fixture : bench_support::LoopbackFile {
  Fixture() : LoopbackFile(kRepo, "hub-bench-") { ::setenv("REGISTRY_URL", hub.baseUrl().c_str(), 1); }
};

void BM_FileDownloader(benchmark::State& state) {
  Fixture& f = quedra::bench::sharedFixture<Fixture>();
  const fs::path destination = f.folder / "downloader" / "weight.bin";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(destination.parent_path());
    state.ResumeTiming();
    rivulet::FileDownloader::ensure(rivulet::RemoteFile{Fixture::kPath, Fixture::kSize}, kRepo, destination,
                                    false, {}, std::nullopt, nullptr);
  }
  if (fs::file_size(destination) != static_cast<std::uintmax_t>(Fixture::kSize))
    state.SkipWithError("wrong size");
  state.SetBytesProcessed(state.iterations() * Fixture::kSize);
}

void BM_CurlProgram(benchmark::State& state) {
  Fixture& f = quedra::bench::sharedFixture<Fixture>();
  const fs::path destination = f.folder / "curl" / "weight.bin";
  const std::string url = rivulet::ModelRegistry::resolveModel(kRepo, Fixture::kPath).string();
  bench_support::runCurlProgram(state, url, destination, Fixture::kSize);
}

BENCHMARK(BM_FileDownloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
