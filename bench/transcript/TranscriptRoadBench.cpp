// The road a transcript takes after decoding, at 100, 1 000 and 10 000 words, so that its
// growth shows: ten times the words should take about ten times as long. Each step on its
// own, then the whole road:
//  - assemble: Parakeet's tokens (ids, frames, confidences, durations) to text and token
//    timings;
//  - merge: the tokens of overlapping windows of a long recording merged into one list
//    (about 100 words a window);
//  - normalize: the application's normalizer with a few vocabulary rules installed, on
//    dictation-like text (numbers, spoken punctuation, words a rule replaces);
//  - deliver: the delivery road with its history and statistics records (in memory; the
//    clipboard is a double that keeps the text, auto-paste is off);
//  - road: assemble, normalize and deliver one after the other.
// Words per second are reported beside the time, so a step that grows faster than its
// input shows as falling words per second. Not run by ctest.
#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Rivulet/asr/longaudio/ChunkMerge.hpp"
#include "Rivulet/asr/parakeet/AsrTranscriptAssembler.hpp"
#include "Rivulet/text/TextNormalizer.hpp"
#include "bench/support/BenchmarkMain.hpp"
#include "bench/support/KeptPasteboard.hpp"
#include "platform/core/Clock.hpp"

namespace {

// Word pieces of a made-up SentencePiece vocabulary: every word a piece that starts a word,
// some split in two, and marks that join the word before them.
const std::vector<std::vector<std::string>> kWords = {
    {"\u2581send"},
    {"\u2581the"},
    {"\u2581quar", "terly"},
    {"\u2581report"},
    {"\u2581to"},
    {"\u2581twenty"},
    {"\u2581five"},
    {"\u2581people"},
    {","},
    {"\u2581at"},
    {"\u2581three"},
    {"\u2581thirty"},
    {"\u2581p"},
    {"\u2581m"},
    {"\u2581then"},
    {"\u2581call"},
    {"\u2581kest", "rel"},
    {"\u2581about"},
    {"\u2581the"},
    {"\u2581dash"},
    {"\u2581board"},
    {"\u2581period"},
    {"\u2581we"},
    {"\u2581spent"},
    {"\u2581one"},
    {"\u2581hundred"},
    {"\u2581dollars"},
    {"\u2581on"},
    {"\u2581the"},
    {"\u2581dot"},
    {"\u2581product"},
    {"."},
};

struct Tokens {
  std::shared_ptr<rivulet::Vocabulary> vocabulary = std::make_shared<rivulet::Vocabulary>();
  std::vector<std::int64_t> ids, frames, durations;
  std::vector<float> confidences;
  std::vector<rivulet::FrameToken> frameTokens;
};

// `words` words of dictation, about three frames a token.
Tokens tokensOf(std::size_t words) {
  Tokens tokens;
  std::map<std::string, std::int64_t> ids;
  std::int64_t frame = 0;
  for (std::size_t w = 0; w < words; ++w) {
    for (const auto& piece : kWords[w % kWords.size()]) {
      auto [found, added] = ids.emplace(piece, static_cast<std::int64_t>(ids.size()) + 1);
      if (added) (*tokens.vocabulary)[found->second] = piece;
      tokens.ids.push_back(found->second);
      tokens.frames.push_back(frame);
      tokens.durations.push_back(2);
      tokens.confidences.push_back(0.9f);
      tokens.frameTokens.push_back({found->second, frame, 0.9f, 2});
      frame += 3;
    }
  }
  return tokens;
}

std::string textOf(const Tokens& tokens) {
  const rivulet::AsrTranscriptAssembler assembler(tokens.vocabulary);
  return assembler.transcriptOf(tokens.ids, tokens.frames, tokens.confidences, tokens.durations).text;
}

void installRules() {
  static const bool installed = [] {
    auto& normalizer = rivulet::TextNormalizer::shared();
    normalizer.addRule("kestrel", "Kestrel Inc.");
    normalizer.addRule("quarterly report", "Q-report");
    normalizer.addRule("dash board", "dashboard");
    return true;
  }();
  (void)installed;
}

void countWords(benchmark::State& state) {
  state.counters["words_per_second"] =
      benchmark::Counter(static_cast<double>(state.range(0)) * static_cast<double>(state.iterations()),
                         benchmark::Counter::kIsRate);
}

using quedra::bench::KeptPasteboard;

// The delivery road with in-memory stores; each delivery adds one history entry.
struct Delivery {
  quedra::ControllerServices services;
  quedra::Observable<std::string> status{""};
  quedra::Observable<bool> autoPaste{false};
  quedra::Observable<std::string> loadedModel{"parakeet-tdt-0.6b-v3"};
  quedra::HistoryStore history{std::make_shared<quedra::InMemoryHistoryStorage>()};
  quedra::StatsStore stats{std::make_shared<quedra::InMemoryStatsStorage>()};
  std::unique_ptr<quedra::TranscriptDelivery> road;

  Delivery() {
    services.clock = platform::Clock::system();
    services.delivery.pasteboard = std::make_shared<KeptPasteboard>();
    services.delivery.frontmostApp = [] { return std::optional<quedra::DestinationApp>(); };
    road = std::make_unique<quedra::TranscriptDelivery>(
        quedra::TranscriptDelivery::Context{services, status, autoPaste, loadedModel, history, stats});
  }

  void deliver(std::string text) {
    quedra::TranscriptDelivery::Request request;
    request.text = std::move(text);
    request.start = services.clock->now();
    request.dependencies = services.delivery;
    request.newDictation = quedra::TranscriptDelivery::NewDictation{60};
    request.task = std::make_shared<quedra::CancellableTask>();
    road->deliver(std::move(request));
  }
};

void assemble(benchmark::State& state) {
  const Tokens tokens = tokensOf(static_cast<std::size_t>(state.range(0)));
  const rivulet::AsrTranscriptAssembler assembler(tokens.vocabulary);
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        assembler.transcriptOf(tokens.ids, tokens.frames, tokens.confidences, tokens.durations));
  }
  countWords(state);
}

// Windows of about 100 words that overlap their neighbours by about 10 words.
void merge(benchmark::State& state) {
  const Tokens tokens = tokensOf(static_cast<std::size_t>(state.range(0)));
  constexpr std::size_t kWindow = 110, kStride = 100;
  std::vector<std::vector<rivulet::FrameToken>> windows;
  for (std::size_t start = 0; start < tokens.frameTokens.size(); start += kStride) {
    const std::size_t end = std::min(start + kWindow, tokens.frameTokens.size());
    windows.emplace_back(tokens.frameTokens.begin() + static_cast<std::ptrdiff_t>(start),
                         tokens.frameTokens.begin() + static_cast<std::ptrdiff_t>(end));
    if (end == tokens.frameTokens.size()) break;
  }
  const auto safeIds = rivulet::spliceSafeTokenIds(*tokens.vocabulary);
  const auto variants = rivulet::caseVariantCanonicalIds(*tokens.vocabulary);
  for (auto _ : state) benchmark::DoNotOptimize(rivulet::mergeInOrder(windows, 0.5, safeIds, variants));
  countWords(state);
}

void normalize(benchmark::State& state) {
  installRules();
  const std::string text = textOf(tokensOf(static_cast<std::size_t>(state.range(0))));
  quedra::BuiltinNormalizer normalizer;
  for (auto _ : state) benchmark::DoNotOptimize(normalizer.normalize(text));
  countWords(state);
}

void deliver(benchmark::State& state) {
  const std::string text = textOf(tokensOf(static_cast<std::size_t>(state.range(0))));
  Delivery delivery;
  for (auto _ : state) delivery.deliver(text);
  countWords(state);
}

void road(benchmark::State& state) {
  installRules();
  const Tokens tokens = tokensOf(static_cast<std::size_t>(state.range(0)));
  const rivulet::AsrTranscriptAssembler assembler(tokens.vocabulary);
  quedra::BuiltinNormalizer normalizer;
  Delivery delivery;
  for (auto _ : state) {
    const auto result =
        assembler.transcriptOf(tokens.ids, tokens.frames, tokens.confidences, tokens.durations);
    delivery.deliver(normalizer.normalize(result.text));
  }
  countWords(state);
}

}  // namespace

BENCHMARK(assemble)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(merge)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(normalize)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(deliver)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(road)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
QUEDRA_BENCHMARK_MAIN()
