// Cost of the bridge's masking: a sentence without any of the nine spoken-punctuation words
// goes straight to the library; one with such a word is first parsed by the tagger.
#include <benchmark/benchmark.h>

#include <string>

#include "Rivulet/text/TextNormalizer.hpp"
#include "bench/support/BenchmarkMain.hpp"

namespace {

void BM_SentenceWithoutAmbiguousWord(benchmark::State& state) {
  auto& normalizer = rivulet::TextNormalizer::shared();
  const std::string text = "the invoice came to four thousand three hundred twenty one dollars in total";
  for (auto _ : state) benchmark::DoNotOptimize(normalizer.normalizeSentence(text));
}
BENCHMARK(BM_SentenceWithoutAmbiguousWord)->Unit(benchmark::kMicrosecond);

void BM_SentenceWithAmbiguousWord(benchmark::State& state) {
  auto& normalizer = rivulet::TextNormalizer::shared();
  normalizer.normalizeSentence("warm up the dictionary period");
  const std::string text = "the period of growth in the second quarter was remarkable for the whole team";
  for (auto _ : state) benchmark::DoNotOptimize(normalizer.normalizeSentence(text));
}
BENCHMARK(BM_SentenceWithAmbiguousWord)->Unit(benchmark::kMicrosecond);

void BM_SentenceWithTwoSpokenDots(benchmark::State& state) {
  auto& normalizer = rivulet::TextNormalizer::shared();
  normalizer.normalizeSentence("warm up the dictionary period");
  const std::string text = "please send the draft to john dot smith at example dot com before friday";
  for (auto _ : state) benchmark::DoNotOptimize(normalizer.normalizeSentence(text));
}
BENCHMARK(BM_SentenceWithTwoSpokenDots)->Unit(benchmark::kMicrosecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
