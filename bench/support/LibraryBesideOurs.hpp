// The convolution benchmarks' rows: the tensor library's layer and ours on the same case,
// one after the other.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace quedra::bench {

// Registers "<name>/library" and then "<name>/ours", both running `function` on `arguments`
// with a last one added, 0 for the library's row and 1 for ours, timed in real time beside
// the process's CPU time.
inline void registerLibraryBesideOurs(const std::string& name, void (*function)(benchmark::State&),
                                      std::vector<std::int64_t> arguments) {
  arguments.push_back(0);
  for (const int ours : {0, 1}) {
    arguments.back() = ours;
    benchmark::RegisterBenchmark((name + (ours != 0 ? "/ours" : "/library")).c_str(), function)
        ->Args(arguments)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MeasureProcessCPUTime();
  }
}

}  // namespace quedra::bench
