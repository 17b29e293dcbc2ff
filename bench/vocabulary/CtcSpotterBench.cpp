// Spotting 1,000 vocabulary terms in 60 s of audio with the CTC keyword model of the 110M
// shape (FastConformer, 17 layers of width 512, 1024 pieces; random weights written through
// the model converter by write_bench_ctc_set.py, under /tmp/bigmem.lock):
// - the keyword model's real-time factor over the minute (five overlapping 15 s windows),
//   int8 encoder (what the converter writes by default) beside float32, 4 threads a call;
// - the keyword dynamic programme's time per term over the minute's table, beside the same
//   search keeping the whole (frames + 1) x (tokens + 1) tables of every term, and the whole
//   table-based spotting (peaks and detections too).
//
//   bench_ctc_spotter [benchmark options]   (BENCH_CTC_MODELS=<folder> keeps the sets there)
//
// Not run by ctest.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>

#include "Rivulet/vocabulary/spotting/CtcDPAlgorithm.hpp"
#include "Rivulet/vocabulary/spotting/CtcKeywordSpotter.hpp"
#include "bench/support/BenchmarkMain.hpp"

namespace {

using namespace rivulet;

constexpr int kSeconds = 60;
constexpr int kTerms = 1000;

std::filesystem::path modelsRoot() {
  if (const char* kept = std::getenv("BENCH_CTC_MODELS")) return kept;
  return std::filesystem::temp_directory_path() / ("quedra-bench-ctc-" + std::to_string(getuid()));
}

std::shared_ptr<const CtcModels> models(const std::string& precision) {
  static std::map<std::string, std::shared_ptr<const CtcModels>> loaded;
  if (auto it = loaded.find(precision); it != loaded.end()) return it->second;
  const std::filesystem::path dir = modelsRoot() / precision;
  const std::filesystem::path set = dir / "parakeet-ctc-110m-coreml";
  if (!CtcModels::modelsExist(set)) {
    const std::string command = "flock /tmp/bigmem.lock /usr/bin/python3 " BENCH_CTC_WRITER " '" +
                                dir.string() + "' " + precision + " > /dev/null";
    if (std::system(command.c_str()) != 0)
      throw std::runtime_error("could not write the " + precision + " set");
  }
  auto models = std::make_shared<const CtcModels>(CtcModels::loadDirect(set, CtcModelVariant::ctc110m));
  loaded[precision] = models;
  return models;
}

const std::vector<float>& minute() {
  static const std::vector<float> samples = [] {
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.1f);
    std::vector<float> out(static_cast<std::size_t>(kSeconds) * 16000);
    for (float& sample : out) sample = noise(random);
    return out;
  }();
  return samples;
}

// 1,000 terms of 2 to 8 pieces (a word or two of a vocabulary), as CTC ids.
const CustomVocabularyContext& vocabulary() {
  static const CustomVocabularyContext context = [] {
    std::mt19937 random(5);
    std::uniform_int_distribution<int> length(2, 8);
    std::uniform_int_distribution<std::int64_t> piece(0, 1023);
    std::vector<CustomVocabularyTerm> terms;
    for (int k = 0; k < kTerms; ++k) {
      std::vector<std::int64_t> ids(static_cast<std::size_t>(length(random)));
      for (auto& id : ids) id = piece(random);
      terms.emplace_back("term" + std::to_string(k), std::nullopt, std::nullopt, std::nullopt, ids);
    }
    auto vocabulary = CustomVocabularyContext::withDefaults(std::move(terms));
    vocabulary.minTermLength = 0;
    return vocabulary;
  }();
  return context;
}

void modelRealTimeFactor(benchmark::State& state, const std::string& precision) {
  const auto set = models(precision);
  const CtcKeywordSpotter spotter(set, set->blankId());
  std::int64_t frames = 0;
  double seconds = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    frames = spotter.computeLogProbsChunked(minute()).totalFrames;
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  // Wall time over audio time; the processor time is Google Benchmark's CPU column.
  state.counters["rtf"] = seconds / static_cast<double>(state.iterations()) / kSeconds;
  state.counters["frames"] = static_cast<double>(frames);
}

const CtcKeywordSpotter::CtcLogProbResult& minuteTable() {
  static const auto table = [] {
    const auto set = models("int8");
    return CtcKeywordSpotter(set, set->blankId()).computeLogProbsChunked(minute());
  }();
  return table;
}

// The whole table-based spotting: the search of every term, its peaks and its detections.
void BM_SpotTerms(benchmark::State& state) {
  const auto& table = minuteTable();
  const auto set = models("int8");
  const CtcKeywordSpotter spotter(set, set->blankId());
  std::size_t found = 0;
  for (auto _ : state)
    found = spotter.spotKeywordsFromLogProbs(table.logProbs, table.frameDuration, vocabulary(), std::nullopt)
                .size();
  state.counters["per_term"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTerms,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["detections"] = static_cast<double>(found);
}

// The keyword dynamic programme alone, term after term, with its peak scan.
void BM_KeywordSearch(benchmark::State& state) {
  const auto& table = minuteTable();
  const std::int64_t blank = models("int8")->blankId();
  std::size_t found = 0;
  for (auto _ : state)
    for (const CustomVocabularyTerm& term : vocabulary().terms)
      found +=
          CtcDPAlgorithm::ctcWordSpotMultiple(table.logProbs, *term.ctcTokenIds, -15.0f, true, blank).size();
  benchmark::DoNotOptimize(found);
  state.counters["per_term"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTerms,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The reference: the same search keeping the whole (frames + 1) x (tokens + 1) tables of every
// term, then reading their last column for the best score.
void BM_KeywordSearchWholeTables(benchmark::State& state) {
  const auto& table = minuteTable();
  const std::int64_t blank = models("int8")->blankId();
  float sum = 0;
  for (auto _ : state) {
    for (const CustomVocabularyTerm& term : vocabulary().terms) {
      const auto tables = CtcDPAlgorithm::fillDPTable(table.logProbs, *term.ctcTokenIds, blank);
      float best = CtcDPAlgorithm::kImpossible;
      for (std::int64_t t = 0; t < tables.rows; ++t)
        best = std::max(best, tables.dp[tables.index(t, tables.columns - 1)]);
      sum += best;
    }
  }
  benchmark::DoNotOptimize(sum);
  state.counters["per_term"] = benchmark::Counter(static_cast<double>(state.iterations()) * kTerms,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK_CAPTURE(modelRealTimeFactor, int8, std::string("int8"))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);
BENCHMARK_CAPTURE(modelRealTimeFactor, float32, std::string("float32"))
    ->Unit(benchmark::kMillisecond)
    ->MinTime(5.0);
BENCHMARK(BM_SpotTerms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordSearch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_KeywordSearchWholeTables)->Unit(benchmark::kMillisecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
