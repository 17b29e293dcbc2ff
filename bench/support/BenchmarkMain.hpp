// The main of the Google Benchmark programs that run models: the processor line first
// (ProcessorLine.hpp), then the benchmarks as BENCHMARK_MAIN runs them. An option the
// library does not take ends the program with 2 before anything runs.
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

// The same for the programs that run no model and link no kernels: the library's own
// context lines name the processor.
#define QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()                          \
  int main(int argc, char** argv) {                                     \
    ::benchmark::Initialize(&argc, argv);                               \
    if (::benchmark::ReportUnrecognizedArguments(argc, argv)) return 2; \
    ::benchmark::RunSpecifiedBenchmarks();                              \
    ::benchmark::Shutdown();                                            \
    return 0;                                                           \
  }
