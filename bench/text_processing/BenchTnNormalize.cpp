// Cost of written-to-spoken normalization: one tp_tn_normalize_sentence call per sentence,
// on typical written sentences with numbers, money, dates, times, measures and addresses.
// The target is a median under 50 µs per sentence on one core.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/BenchmarkMain.hpp"
#include "bench/text_processing/SentenceTimes.hpp"
#include "text_processing/tp.h"

namespace {

// Feeds one fixed list of 16 written sentences to the same library call in two ways, once for the
// average cost and once for the median. Both benchmarks hand the list and the call to the shared
// timing templates, which also free each result. Changing a sentence shifts both figures, so
// results compare only over the same list.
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

// Each iteration is one sentence, so the reported time is a mean over the list, evened out once
// the iterations go well past 16.
void BM_TnNormalizeSentence(benchmark::State& state) {
  quedra::bench::normalizeInTurn(state, corpus(), tp_tn_normalize_sentence);
}
BENCHMARK(BM_TnNormalizeSentence)->Unit(benchmark::kMicrosecond);

// Here an iteration covers all 16 sentences, so the time column is for the whole list; the figure
// per sentence is median_us.
void BM_TnMedianSentence(benchmark::State& state) {
  quedra::bench::medianSentence(state, corpus(), tp_tn_normalize_sentence);
}
BENCHMARK(BM_TnMedianSentence)->Unit(benchmark::kMicrosecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN_WITHOUT_MODELS()
