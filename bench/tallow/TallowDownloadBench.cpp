// Downloads one 200 MB file from a loopback hub through the hub client's per-file job (HEAD,
// then the chunked resumable downloader) and through the curl program, side by side in one
// run, so their throughputs compare directly (bytes_per_second of each). The downloader's
// benchmark also reports the growth of resident memory during its transfers (rss_growth_MB:
// the peak resident size while downloading minus the resident size before). Run from
// build/bench/tallow/:
//   ./bench_tallow_download --benchmark_repetitions=3
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Tallow/hub/HubFileDownloader.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/CurlProgram.hpp"
#include "bench/support/LoopbackFile.hpp"
#include "bench/support/SharedFixture.hpp"

namespace {

namespace fs = std::filesystem;

constexpr const char* kRepo = "Org/bench-model";

// The hub serves the file as stored in large-file storage.
struct Fixture : bench_support::LoopbackFile {
  Fixture() : LoopbackFile(kRepo, "tallow-bench-") { hub.setLinked(kRepo, kPath, true); }
};

// "VmRSS" or "VmHWM" of this process, in kB.
long statusField(const std::string& name) {
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(name + ":", 0) == 0) return std::stol(line.substr(name.size() + 1));
  }
  return 0;
}

void resetPeakResident() { std::ofstream("/proc/self/clear_refs") << "5"; }

void BM_TallowDownloader(benchmark::State& state) {
  Fixture& f = quedra::bench::sharedFixture<Fixture>();
  tallow::HubApi::Options options;
  options.downloadBase = f.folder / "tallow";
  options.endpoint = f.hub.baseUrl();
  options.hfToken = "";
  options.useOfflineMode = false;
  const tallow::HubApi hub(options);
  const tallow::Repo repo{kRepo, tallow::RepoType::models};
  const fs::path repoFolder = hub.localRepoLocation(repo);
  long growth = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove_all(repoFolder);
    resetPeakResident();
    const long before = statusField("VmRSS");
    state.ResumeTiming();
    tallow::HubFileDownloader job{hub,
                                  repo,
                                  "main",
                                  repoFolder,
                                  repoFolder / ".cache/huggingface/download",
                                  Fixture::kPath,
                                  std::string(),
                                  hub.endpoint(),
                                  false};
    job.download({});
    state.PauseTiming();
    growth = std::max(growth, statusField("VmHWM") - before);
    state.ResumeTiming();
  }
  if (fs::file_size(repoFolder / Fixture::kPath) != static_cast<std::uintmax_t>(Fixture::kSize))
    state.SkipWithError("wrong size");
  state.SetBytesProcessed(state.iterations() * Fixture::kSize);
  state.counters["rss_growth_MB"] = static_cast<double>(growth) / 1024.0;
}

void BM_CurlProgram(benchmark::State& state) {
  Fixture& f = quedra::bench::sharedFixture<Fixture>();
  const fs::path destination = f.folder / "curl" / "weight.bin";
  const std::string url = f.hub.baseUrl() + "/" + kRepo + "/resolve/main/" + Fixture::kPath;
  bench_support::runCurlProgram(state, url, destination, Fixture::kSize);
}

BENCHMARK(BM_TallowDownloader)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_CurlProgram)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()
