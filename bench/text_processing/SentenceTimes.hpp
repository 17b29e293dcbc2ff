// The two ways the normalization benchmarks time sentences, for any of the library's
// string-returning calls (the result freed with tp_free_string).
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "text_processing/tp.h"

namespace quedra::bench {

// One call per iteration, taking the sentences in turn.
template <typename Normalize>
void normalizeInTurn(benchmark::State& state, const std::vector<std::string>& sentences,
                     Normalize normalize) {
  std::size_t i = 0;
  for (auto _ : state) {
    char* result = normalize(sentences[i].c_str());
    benchmark::DoNotOptimize(result);
    tp_free_string(result);
    i = (i + 1) % sentences.size();
  }
}

// The median over single sentences: each iteration normalizes all of them, timing every
// sentence on its own; the counter median_us is the median of all those times.
template <typename Normalize>
void medianSentence(benchmark::State& state, const std::vector<std::string>& sentences, Normalize normalize) {
  std::vector<double> micros;
  for (auto _ : state) {
    for (const auto& sentence : sentences) {
      const auto start = std::chrono::steady_clock::now();
      char* result = normalize(sentence.c_str());
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(result);
      tp_free_string(result);
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
}

}  // namespace quedra::bench
