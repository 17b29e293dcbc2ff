// The English synthesis front end on a 1,000-word text with numbers, dates, clock times,
// SSML, say-as, initialisms and words outside the lexicon: SSML, the normalizer, lexicon
// look-ups and chunking, with the grapheme-to-phoneme model calls left out (the words are
// collected) and measured apart on the tiny test models. The grammars' normalizer alone is
// the reference beside it. Run on one core: taskset -c 2 build/bench/tts/bench_tts_front_end
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "Rivulet/tts/common/G2PModel.hpp"
#include "Rivulet/tts/common/GrammarTextNormalizer.hpp"
#include "Rivulet/tts/common/LexiconAssetCache.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/SharedFixture.hpp"
#include "platform/core/Paths.hpp"
#include "tests/Rivulet/tts/common/support/EnglishFrontEndRun.hpp"
#include "tests/Rivulet/tts/common/support/G2PTestModels.hpp"

namespace {

constexpr int kWords = 1000;

const std::vector<std::string>& lexiconWords() {
  static const std::vector<std::string> words = {
      "the",   "a",     "and",  "of",   "to",      "in",    "we",    "met",    "people", "report",
      "said",  "that",  "on",   "at",   "for",     "with",  "from",  "team",   "new",    "speech",
      "voice", "model", "read", "text", "numbers", "dates", "today", "doctor", "city",   "year",
      "about", "more",  "than", "half", "were",    "there", "first", "last",   "time"};
  return words;
}

// About 1,000 words once spoken: plain words, words outside the lexicon, numbers, years,
// decimals, ordinals, clock times, initialisms, and SSML with say-as, sub and phoneme.
std::string thousandWordText() {
  std::mt19937 random(11);
  const auto& words = lexiconWords();
  const std::vector<std::string> extras = {"42",
                                           "1984",
                                           "3.14",
                                           "21st",
                                           "10:30 am",
                                           "NASA",
                                           "the 1990s",
                                           "<sub alias='doctor'>Dr.</sub>",
                                           "<say-as interpret-as='date' format='dmy'>25/12/2024</say-as>",
                                           "<say-as interpret-as='cardinal'>1,234</say-as>",
                                           "<phoneme ph='tə meɪ toʊ'>tomato</phoneme>",
                                           "zyxomatic",
                                           "quorbly",
                                           "plinth"};
  std::string text;
  for (int i = 0; i < kWords; ++i) {
    if (i % 8 == 7)
      text += extras[random() % extras.size()];
    else
      text += words[random() % words.size()];
    text += i % 15 == 14 ? ". " : " ";
  }
  return text;
}

struct Fixture {
  std::filesystem::path folder;
  rivulet::LexiconAssetCache::Lexicons lexicons;
  std::string text = thousandWordText();

  Fixture() {
    std::string pattern = (platform::paths::temporary() / "tts-front-end-bench-XXXXXX").string();
    folder = mkdtemp(pattern.data());
    rivulet::testing::writeCopyingG2PModels(folder);
    nlohmann::json lower = nlohmann::json::object();
    std::set<std::string, std::less<>> allowed;
    for (const auto& word : lexiconWords()) {
      nlohmann::json tokens = nlohmann::json::array();
      for (const char letter : word) {
        tokens.push_back(std::string(1, letter));
        allowed.insert(std::string(1, letter));
      }
      lower[word] = tokens;
    }
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      lower[std::string(1, letter)] = {std::string(1, letter)};
      allowed.insert(std::string(1, letter));
    }
    std::ofstream(folder / rivulet::LexiconAssetCache::fileName)
        << nlohmann::json{{"lower", lower}, {"caseSensitive", {{"NASA", {"n", "a", "s", "a"}}}}}.dump();
    rivulet::LexiconAssetCache cache;
    cache.ensureLoaded(folder, allowed);
    lexicons = cache.lexicons();
  }
  ~Fixture() { std::filesystem::remove_all(folder); }
};

void perHundredWords(benchmark::State& state) {
  state.counters["per_100_words"] = benchmark::Counter(
      kWords / 100.0, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Reference: the grammars' written-to-spoken normalizer alone on the same text.
void BM_GrammarNormalizerAlone(benchmark::State& state) {
  const auto& text = quedra::bench::sharedFixture<Fixture>().text;
  for (auto _ : state)
    benchmark::DoNotOptimize(
        rivulet::GrammarTextNormalizer::normalize(text, rivulet::GrammarTextNormalizer::Language::english));
  perHundredWords(state);
}
BENCHMARK(BM_GrammarNormalizerAlone)->Unit(benchmark::kMillisecond);

// The front end without the model calls: the words outside the lexicon are only collected.
void BM_FrontEndWithoutModelCalls(benchmark::State& state) {
  const Fixture& f = quedra::bench::sharedFixture<Fixture>();
  rivulet::testing::EnglishFrontEndRun frontEnd(f.lexicons, [](std::string_view) { return std::nullopt; });
  std::size_t outOfLexicon = 0;
  for (auto _ : state) {
    auto result = frontEnd.run(f.text);
    outOfLexicon = result.outOfLexicon.size();
    benchmark::DoNotOptimize(result);
  }
  perHundredWords(state);
  state.counters["out_of_lexicon_words"] = static_cast<double>(outOfLexicon);
}
BENCHMARK(BM_FrontEndWithoutModelCalls)->Unit(benchmark::kMillisecond);

// The model calls the front end leaves out, on the tiny test models: one word per call.
void BM_GraphemeToPhonemeCallsApart(benchmark::State& state) {
  const Fixture& f = quedra::bench::sharedFixture<Fixture>();
  rivulet::G2PModel model({.folder = f.folder});
  rivulet::testing::EnglishFrontEndRun frontEnd(f.lexicons, [](std::string_view) { return std::nullopt; });
  const auto words = frontEnd.run(f.text).outOfLexicon;
  model.ensureModelsAvailable();
  for (auto _ : state)
    for (const auto& word : words) benchmark::DoNotOptimize(model.phonemize(word));
  state.counters["per_word"] =
      benchmark::Counter(static_cast<double>(words.size()),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_GraphemeToPhonemeCallsApart)->Unit(benchmark::kMillisecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
