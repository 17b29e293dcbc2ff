// The multilingual streaming recognizer's time per 1120 ms chunk on blank-heavy audio, with
// speculative blank decoding and with the per-frame search, measured in the same run on the
// same recognizer (rounds alternate between the two). The decode models have the real
// multilingual shapes on random weights, 4 threads; the encoder is a light stand-in with
// real-shaped outputs, so the figures isolate the token search.
//
//   bench_multilingual_streaming <models folder>   (writes the set there when missing)

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "bench/support/ProcessorLine.hpp"
#include "bench/support/ProgramArguments.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Figures {
  std::vector<double> chunk;   // whole chunk, seconds
  std::vector<double> decode;  // token search, seconds
};

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = quedra::bench::screenArguments(
          argc, argv, {"usage: bench_multilingual_streaming <models folder>\n", {}}, std::cout, std::cerr))
    return *status;
  quedra::bench::printProcessorLine();
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <models folder>\n", argv[0]);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "multilingual-1120";
  if (!std::filesystem::exists(folder / "joint_noencproj_batched.mlmodelc")) {
    const std::string command =
        "/usr/bin/python3 '" + std::string(BENCH_MULTILINGUAL_WRITER) + "' '" + folder.string() + "'";
    if (std::system(command.c_str()) != 0) {
      std::fprintf(stderr, "writing the set failed: %s\n", command.c_str());
      return 1;
    }
  }
  setenv("RIVULET_DISABLE_BLANK_RESCUE", "1", 1);  // no second pass over the noise
  platform::ModelConfiguration configuration;
  configuration.threadCount = 4;
  rivulet::StreamingNemotronMultilingualAsrManager recognizer(configuration);
  recognizer.loadModels(folder);
  const std::int64_t chunk = recognizer.config().chunkSamples();

  std::mt19937 random(5);
  std::normal_distribution<float> noise(0.0f, 0.02f);
  std::vector<float> audio(static_cast<std::size_t>(chunk));
  for (float& sample : audio) sample = noise(random);

  Figures speculative, perFrame;
  constexpr int kRounds = 6, kChunksPerRound = 8;
  for (int round = 0; round < kRounds; ++round) {
    for (const bool on : {true, false}) {
      setenv("RIVULET_ENABLE_SMART_SPECULATIVE", on ? "1" : "0", 1);
      Figures& figures = on ? speculative : perFrame;
      recognizer.reset();
      for (int i = 0; i < kChunksPerRound; ++i) {
        const std::uint64_t decodeBefore = recognizer.counters().decNanos;
        const auto start = Clock::now();
        recognizer.process(audio);
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (round == 0) continue;  // warm caches and allocators first
        figures.chunk.push_back(elapsed);
        figures.decode.push_back(static_cast<double>(recognizer.counters().decNanos - decodeBefore) * 1e-9);
      }
    }
  }
  const auto counters = recognizer.counters();
  std::printf("multilingual streaming, 1120 ms chunks, blank-heavy audio, 4 threads (%zu chunks each)\n",
              speculative.chunk.size());
  std::printf("  per-frame search       chunk %7.2f ms   token search %7.2f ms\n",
              1e3 * median(perFrame.chunk), 1e3 * median(perFrame.decode));
  std::printf("  speculative (K=%lld)     chunk %7.2f ms   token search %7.2f ms\n",
              static_cast<long long>(recognizer.jointNoEncProjBatchedK()), 1e3 * median(speculative.chunk),
              1e3 * median(speculative.decode));
  std::printf("  speed-up of the token search: %.2fx; windows %lld, all blank %lld\n",
              median(perFrame.decode) / median(speculative.decode),
              static_cast<long long>(counters.specWindowsTotal),
              static_cast<long long>(counters.specWindowsAllBlank));
  return 0;
}
