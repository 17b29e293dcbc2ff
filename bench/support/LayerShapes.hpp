// The linear layers' benchmarks: a layer's product shape, and their rows registered for
// each shape, side by side, on 4 operator threads (the application's count per model call)
// and on one.
#pragma once

#include <ATen/Parallel.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace quedra::bench {

struct LayerShape {
  const char* name;
  std::int64_t rows;
  std::int64_t inputs;
  std::int64_t outputs;
};

using LayerPath = std::pair<std::string, void (*)(benchmark::State&)>;

// Registers "<shape>/<path>" for every shape and path, the paths of one shape one after the
// other; a row's arguments are the shape's index in `shapes` and the thread count.
template <std::size_t Count>
void registerLayerRows(const LayerShape (&shapes)[Count], const std::vector<LayerPath>& paths,
                       benchmark::TimeUnit unit) {
  for (std::size_t index = 0; index < Count; ++index) {
    for (const auto& [path, function] : paths) {
      benchmark::RegisterBenchmark((std::string(shapes[index].name) + "/" + path).c_str(), function)
          ->Args({static_cast<std::int64_t>(index), 4})
          ->Args({static_cast<std::int64_t>(index), 1})
          ->Unit(unit)
          ->UseRealTime();
    }
  }
}

// The shape of the row `state` runs, as registerLayerRows registered it, with the operator
// threads set to the row's count.
template <std::size_t Count>
const LayerShape& layerRow(benchmark::State& state, const LayerShape (&shapes)[Count]) {
  at::set_num_threads(static_cast<int>(state.range(1)));
  return shapes[state.range(0)];
}

}  // namespace quedra::bench
