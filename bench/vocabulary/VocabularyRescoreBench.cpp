// Time to rescore the transcript of one minute of speech (150 words with token timings, CTC
// log-probabilities over a 1025-token vocabulary at 12.5 frames per second) against 10, 100 and
// 1000 vocabulary terms. The default term-centric pass is measured beside the word-centric pass
// with a BK-tree and beside a vocabulary of no terms (the fixed cost of a pass).
#include <benchmark/benchmark.h>

#include <random>

#include "Rivulet/vocabulary/VocabularyRescorer.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "tests/Rivulet/support/VocabularyFixture.hpp"

namespace {

using namespace rivulet;

constexpr std::int64_t kVocabularySize = 1025;
constexpr std::int64_t kBlank = 1024;
constexpr double kFrameDuration = 0.08;  // 12.5 frames per second
constexpr int kFrames = 750;             // one minute
constexpr int kWords = 150;
constexpr int kFramesPerWord = kFrames / kWords;

std::string randomWord(std::mt19937& random, int minLength, int maxLength) {
  std::uniform_int_distribution<int> length(minLength, maxLength);
  std::uniform_int_distribution<int> letter(0, 25);
  std::string word;
  for (int n = length(random); n > 0; --n) word.push_back(static_cast<char>('a' + letter(random)));
  return word;
}

// A word with one letter changed: close enough to a term to reach the acoustic comparison.
std::string misheard(std::string word, std::mt19937& random) {
  word[random() % word.size()] = static_cast<char>('a' + random() % 26);
  return word;
}

struct Minute {
  Minute() {
    std::mt19937 random(7);
    for (int i = 0; i < kWords; ++i) words.push_back(randomWord(random, 3, 10));
    for (int i = 0; i < kWords; ++i) {
      const double start = i * kFramesPerWord * kFrameDuration;
      const double end = (i + 1) * kFramesPerWord * kFrameDuration;
      // Two pieces a word, as a sub-word recognizer emits them.
      const std::string& word = words[static_cast<std::size_t>(i)];
      const std::size_t half = word.size() / 2;
      tokens.push_back({"\u2581" + word.substr(0, half), 0, start, (start + end) / 2, 1.0f});
      tokens.push_back({word.substr(half), 0, (start + end) / 2, end, 1.0f});
      transcript += (i ? " " : "") + word;
    }
    std::normal_distribution<float> noise(-12.0f, 3.0f);
    for (int t = 0; t < kFrames; ++t) {
      std::vector<float> frame(kVocabularySize);
      for (auto& value : frame) value = std::min(noise(random), -1.0f);
      const std::string& word = words[static_cast<std::size_t>(t / kFramesPerWord)];
      const int position = t % kFramesPerWord;
      const std::int64_t id = position == 0
                                  ? 0
                                  : testing::letterId(static_cast<char32_t>(
                                        word[std::min<std::size_t>(position - 1, word.size() - 1)]));
      frame[static_cast<std::size_t>(position == kFramesPerWord - 1 ? kBlank : id)] = -0.1f;
      logProbs.push_back(std::move(frame));
    }
  }

  std::vector<CustomVocabularyTerm> terms(std::int64_t count) const {
    std::mt19937 random(11);
    testing::LetterTokenizer tokenizer;
    std::vector<CustomVocabularyTerm> result;
    for (std::int64_t i = 0; i < count; ++i) {
      // Five terms are transcript words misheard (what the rescorer is there for); the rest are
      // unrelated, as most of a large vocabulary is to any one minute of speech.
      const std::string text =
          i < 5 ? misheard(words[random() % words.size()], random) : randomWord(random, 4, 12);
      result.emplace_back(text, std::nullopt, std::nullopt, std::nullopt, tokenizer.encode(text, true));
    }
    return result;
  }

  std::vector<std::string> words;
  std::vector<TokenTiming> tokens;
  std::string transcript;
  CtcLogProbs logProbs;
};

const Minute& minute() {
  static const Minute value;
  return value;
}

VocabularyRescorer rescorer(std::int64_t termCount, bool wordCentric) {
  VocabularyRescorer::Parts parts;
  parts.spotter = std::make_shared<testing::ScriptedKeywordSpotter>(kBlank);
  parts.vocabulary = CustomVocabularyContext::withDefaults(minute().terms(termCount));
  parts.ctcTokenizer = std::make_shared<testing::LetterTokenizer>();
  parts.useBKTree = wordCentric;
  if (wordCentric) parts.bkTree.emplace(parts.vocabulary.terms);
  parts.config.spotterRescueEnabled = false;  // the scripted spotter detects nothing
  return VocabularyRescorer(std::move(parts));
}

void run(benchmark::State& state, bool wordCentric) {
  const auto subject = rescorer(state.range(0), wordCentric);
  const auto similarity = ContextBiasingConstants::rescorerConfig(state.range(0));
  std::size_t replaced = 0;
  for (auto _ : state) {
    const auto output =
        subject.ctcTokenRescore(minute().transcript, minute().tokens, minute().logProbs, kFrameDuration,
                                similarity.cbw, 0.5, similarity.minSimilarity);
    replaced = output.replacements.size();
    benchmark::DoNotOptimize(output);
  }
  state.counters["replacements"] = static_cast<double>(replaced);
}

void BM_TermCentricRescore(benchmark::State& state) { run(state, false); }
void BM_WordCentricBKTreeRescore(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_TermCentricRescore)->Arg(0)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WordCentricBKTreeRescore)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

QUEDRA_BENCHMARK_MAIN()
