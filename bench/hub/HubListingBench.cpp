// Lists a repository of 200,000 and of 1,000,000 files from a loopback hub through the tree
// lister, in the hub's pages of 1,000 entries and as one page, beside the curl program
// fetching the same listing as one page, so the lister's time per entry can be read off both
// sizes (it stays flat: the listing is linear in its entries). Run from build/bench/hub/:
//   ./bench_hub_listing
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "Rivulet/hub/HFClient.hpp"
#include "Rivulet/hub/HFTreeLister.hpp"
#include "Rivulet/hub/ModelRegistry.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/CurlProgram.hpp"
#include "tests/support/http/HubTestServer.hpp"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kHubPageEntries = 1000;

// The repository of `entries` files ("RivuletLabs/listing-<entries>"), served once per size.
std::string repositoryOf(std::int64_t entries) { return "RivuletLabs/listing-" + std::to_string(entries); }

testing_support::HubTestServer& hub() {
  static testing_support::HubTestServer* server = [] {
    auto* made = new testing_support::HubTestServer;
    ::setenv("REGISTRY_URL", made->baseUrl().c_str(), 1);
    return made;
  }();
  return *server;
}

void fillRepository(std::int64_t entries) {
  static std::map<std::int64_t, bool> filled;
  if (filled[entries]) return;
  filled[entries] = true;
  const std::string repo = repositoryOf(entries);
  for (std::int64_t i = 0; i < entries; ++i) hub().addFile(repo, "shard-" + std::to_string(i) + ".bin", "x");
}

// Lists the repository of state.range(0) files in pages of `pageEntries` (0: one page).
void listRepository(benchmark::State& state, std::size_t pageEntries) {
  const std::int64_t entries = state.range(0);
  fillRepository(entries);
  hub().setPageSize(pageEntries ? pageEntries : static_cast<std::size_t>(entries));
  const auto fetch = rivulet::HFTreeLister::fetch(rivulet::HFClient::session());
  const auto everything = [](const std::string&, bool) { return true; };
  // Untimed: the server builds its listing once, on the first request.
  rivulet::HFTreeLister::listTree(repositoryOf(entries), "", everything, fetch);
  for (auto _ : state) {
    const auto files = rivulet::HFTreeLister::listTree(repositoryOf(entries), "", everything, fetch);
    if (static_cast<std::int64_t>(files.size()) != entries) state.SkipWithError("wrong entry count");
  }
  state.SetItemsProcessed(state.iterations() * entries);
}

void BM_TreeListerHubPages(benchmark::State& state) { listRepository(state, kHubPageEntries); }
void BM_TreeListerOnePage(benchmark::State& state) { listRepository(state, 0); }

void BM_CurlProgramOnePage(benchmark::State& state) {
  const std::int64_t entries = state.range(0);
  fillRepository(entries);
  hub().setPageSize(static_cast<std::size_t>(entries));
  const fs::path destination =
      fs::temp_directory_path() / ("hub-listing-bench-" + std::to_string(::getpid())) / "listing.json";
  const std::string url = rivulet::ModelRegistry::apiModels(repositoryOf(entries), "tree/main").string();
  bench_support::runCurlProgram(state, url, destination, 0);
  fs::remove_all(destination.parent_path());
  state.SetItemsProcessed(state.iterations() * entries);
}

// Each listing is timed three times; the curl program's after the listers', once the server's
// listings are built.
BENCHMARK(BM_TreeListerHubPages)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_TreeListerOnePage)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);
BENCHMARK(BM_CurlProgramOnePage)
    ->Arg(200'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
