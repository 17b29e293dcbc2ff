// The main of the Google Benchmark programs that run models: the processor line first
// (ProcessorLine.hpp), then the benchmarks as BENCHMARK_MAIN runs them.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/ProcessorLine.hpp"

#define QUEDRA_BENCHMARK_MAIN()                                         \
  int main(int argc, char** argv) {                                     \
    quedra::bench::printProcessorLine();                                \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 2; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    return 0;                                                           \
  }
