// Cost of written-to-spoken normalization: one tp_tn_normalize_sentence call per sentence,
// on typical written sentences with numbers, money, dates, times, measures and addresses.
// The target is a median under 50 µs per sentence on one core.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "text_processing/tp.h"

namespace {

const std::vector<std::string>& corpus() {
  static const std::vector<std::string> sentences{
      "Dr. Smith paid $4.50 on 3/14/2024 at 10:30am for 2 kg of apples.",
      "The invoice came to $4,321.50 and is due on January 5, 2025.",
      "Our office moved to 123 N Main St, Springfield, IL 62704 in 2019.",
      "Call me at (555) 123-4567 after 6 pm on Friday.",
      "Revenue grew 12.5% in 3Q2024 to $2.5 million.",
      "The temperature dropped to -5 °C overnight, so wear a coat.",
      "Mix 3/4 cup of flour with 2 1/2 cups of water for 15 minutes.",
      "Henry VIII ruled England from 1509 to 1547.",
      "The package weighs 3 kg and should arrive within 2-3 business days.",
      "Send the report to info@example.com before the 21st.",
      "The meeting on 2024-06-12 starts at 9:15 am EST in Room 12B.",
      "She ran 5 km in 25 minutes, a pace of 12 km/h.",
      "In the 1990s the company had 1,200 employees and 3 offices.",
      "Mr. Jones bought 10 shares at $37.25 each on 12/01/2023.",
      "The server has 64 GB of memory and 2 TB of storage.",
      "Visit https://example.com/docs for the getting started guide.",
  };
  return sentences;
}

void BM_TnNormalizeSentence(benchmark::State& state) {
  const auto& sentences = corpus();
  std::size_t i = 0;
  for (auto _ : state) {
    char* result = tp_tn_normalize_sentence(sentences[i].c_str());
    benchmark::DoNotOptimize(result);
    tp_free_string(result);
    i = (i + 1) % sentences.size();
  }
}
BENCHMARK(BM_TnNormalizeSentence)->Unit(benchmark::kMicrosecond);

// The median over single sentences: each iteration normalizes the whole corpus, timing every
// sentence on its own; the counter median_us is the median of all those times.
void BM_TnMedianSentence(benchmark::State& state) {
  std::vector<double> micros;
  for (auto _ : state) {
    for (const auto& sentence : corpus()) {
      const auto start = std::chrono::steady_clock::now();
      char* result = tp_tn_normalize_sentence(sentence.c_str());
      const auto end = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(result);
      tp_free_string(result);
      micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    }
  }
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  state.counters["median_us"] = micros[micros.size() / 2];
}
BENCHMARK(BM_TnMedianSentence)->Unit(benchmark::kMicrosecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()
