// Configuration, results, timings and errors of the recognizer, with their JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/result/ASRResult.hpp"
#include "Rivulet/asr/result/WordTiming.hpp"

namespace rivulet {
namespace {

using nlohmann::ordered_json;

// The defaults are compared as literals, so a changed default shows up here and not only as
// different transcripts.
TEST(ASRConfigTest, DefaultsAndClamps) {
  const ASRConfig& config = ASRConfig::defaultConfig();
  EXPECT_EQ(config.sampleRate, 16000);
  EXPECT_EQ(config.encoderHiddenSize, 1024);
  EXPECT_EQ(config.parallelChunkConcurrency, 4);
  EXPECT_TRUE(config.streamingEnabled);
  EXPECT_EQ(config.streamingThreshold, 480000);
  // With no override stored, `melChunkContext()` falls back to true; the cases below pass an
  // explicit false and get false back.
  EXPECT_FALSE(config.melChunkContextOverride.has_value());
  EXPECT_TRUE(config.melChunkContext());
  EXPECT_FALSE(config.dualDecodeArbitration);
  EXPECT_TRUE(config.seamGapRepair);
  EXPECT_EQ(config.seamGapRepairMinGapSeconds, 1.5);
  const TdtConfig& tdt = config.tdtConfig;
  EXPECT_EQ(tdt, TdtConfig::defaultConfig());
  EXPECT_EQ(tdt.durationBins, (std::vector<std::int64_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(tdt.blankId, 8192);
  EXPECT_EQ(tdt.maxSymbolsPerStep, 10);
  EXPECT_EQ(tdt.maxTokensPerChunk, 150);
  EXPECT_EQ(tdt.consecutiveBlankLimit, 5);
  EXPECT_EQ(tdt.boundarySearchFrames, 20);

  struct Case {
    std::int64_t concurrency;
    double gap;
    std::int64_t storedConcurrency;
    double storedGap;
  };
  // Concurrency has a floor of 1 and the gap a floor of 0.5 s, while values above them are stored
  // unchanged. The NaN case guards the order of the comparison: `std::max(gap, 0.5)` would return
  // the NaN, since comparing with it is false.
  for (const Case& c : {Case{0, 0.2, 1, 0.5}, Case{-3, 2.0, 1, 2.0}, Case{6, std::nan(""), 6, 0.5}}) {
    const ASRConfig built(16000, {}, 1024, c.concurrency, true, 480000, false, false, true, c.gap);
    EXPECT_EQ(built.parallelChunkConcurrency, c.storedConcurrency);
    EXPECT_EQ(built.seamGapRepairMinGapSeconds, c.storedGap);
    EXPECT_FALSE(built.melChunkContext());
  }
}

TEST(ASRResultTest, CodesOptionalFieldsOnlyWhenPresent) {
  ASRResult result{.text = "hi", .confidence = 0.5f, .duration = 10, .processingTime = 0.5};
  // The factor is audio seconds per processing second: 10 / 0.5 = 20.
  EXPECT_FLOAT_EQ(result.rtfx(), 20.0f);
  // `ordered_json` keeps insertion order, so the key list below checks the order of the fields as
  // well as the absence of the unset optional ones.
  const ordered_json plain = result;
  std::vector<std::string> keys;
  for (const auto& item : plain.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"text", "confidence", "duration", "processingTime"}));
  const ASRResult back = plain.get<ASRResult>();
  EXPECT_EQ(back, result);

  // With the optional fields filled, the round trip has to restore the nested timings and metrics
  // too.
  result.tokenTimings = std::vector<TokenTiming>{{" hi", 7, 0.0, 0.08, 0.9f}};
  result.performanceMetrics = ASRPerformanceMetrics{.totalProcessingTime = 0.5};
  result.ctcDetectedTerms = std::vector<std::string>{"Quedra"};
  const ordered_json full = result;
  EXPECT_EQ(full.get<ASRResult>(), result);
  EXPECT_EQ(full["tokenTimings"][0]["tokenId"], 7);

  // Reading is lenient about unknown keys and takes a null optional as absent, so the result
  // equals the plain one.
  ordered_json extra = plain;
  extra["rtfx"] = 3;
  extra["tokenTimings"] = nullptr;
  EXPECT_EQ(extra.get<ASRResult>(), back);
  // Required fields have no fallback: leaving one out throws and does not give a zero or an empty
  // text.
  for (const char* key : {"duration", "text"}) {
    ordered_json missing = plain;
    missing.erase(key);
    EXPECT_ANY_THROW(missing.get<ASRResult>()) << key;
  }
  // nlohmann's own conversion to `float` accepts a boolean and would read true as 1, so the type
  // needs an explicit check.
  ordered_json wrong = plain;
  wrong["confidence"] = true;
  EXPECT_ANY_THROW(wrong.get<ASRResult>());

  // Rescoring replaces the text and takes the term lists from its arguments, so nullopt clears the
  // detected terms set above. The token timings are carried over and still describe the old text "
  // hi".
  const ASRResult rescored = result.withRescoring("Quedra", std::nullopt, std::vector<std::string>{"Quedra"});
  EXPECT_EQ(rescored.text, "Quedra");
  EXPECT_EQ(rescored.tokenTimings, result.tokenTimings);
  EXPECT_FALSE(rescored.ctcDetectedTerms.has_value());
  // Zero processing time gives infinity, not an error, so code that prints or averages the factor
  // has to expect it.
  EXPECT_TRUE(std::isinf(ASRResult{.duration = 1, .processingTime = 0}.rtfx()));
}

// Builds timings from text and times alone; the id 0 and confidence 1 are fillers, as the expected
// words hold neither.
std::vector<WordTiming> words(std::vector<std::tuple<std::string, double, double>> pieces) {
  std::vector<TokenTiming> timings;
  for (const auto& [piece, start, end] : pieces) timings.push_back({piece, 0, start, end, 1.0f});
  return buildWordTimings(timings);
}

TEST(WordTimingTest, GroupsPiecesIntoWords) {
  EXPECT_TRUE(buildWordTimings({}).empty());
  // A leading U+2581 opens a word and is dropped from its text. The word starts with its first
  // piece and ends with its last: "Hel" at 0.0 and "lo" up to 0.2 give "Hello" from 0.0 to 0.2.
  EXPECT_EQ(words({{"\u2581Hel", 0.0, 0.1}, {"lo", 0.1, 0.2}, {"\u2581world", 0.3, 0.5}}),
            (std::vector<WordTiming>{{"Hello", 0.0, 0.2}, {"world", 0.3, 0.5}}));
  // A leading space works like the marker, and the first piece opens a word even with neither.
  EXPECT_EQ(words({{"Hi", 0.0, 0.1}, {" there", 0.2, 0.3}}),
            (std::vector<WordTiming>{{"Hi", 0.0, 0.1}, {"there", 0.2, 0.3}}));
  // Blank, empty and padding pieces are skipped without closing the word, so "b" still joins "a",
  // and their end time of 0.9 has no effect.
  EXPECT_EQ(words({{"\u2581a", 0.0, 0.1},
                   {"<blank>", 0.1, 0.9},
                   {"", 0.1, 0.9},
                   {"<pad>", 0.1, 0.9},
                   {"b", 0.2, 0.3}}),
            (std::vector<WordTiming>{{"ab", 0.0, 0.3}}));
  // A marker on its own opens a word but lends it no time: "x" starts at its own 1.2, not at the
  // marker's 1.0.
  EXPECT_EQ(words({{"\u2581", 1.0, 1.1}, {"x", 1.2, 1.3}}), (std::vector<WordTiming>{{"x", 1.2, 1.3}}));
  // A marker with nothing after it yields no empty word and does not stretch the word before it.
  EXPECT_EQ(words({{"\u2581y", 0.0, 0.1}, {"\u2581", 1.0, 1.1}}), (std::vector<WordTiming>{{"y", 0.0, 0.1}}));
  // Only a leading marker splits; one inside a piece stays in the word's text. A piece of marker
  // and white space alone gives no word.
  EXPECT_EQ(words({{"\u2581a\u2581b", 0.0, 0.1}, {"\u2581\t ", 0.2, 0.3}, {"\u2581c", 0.4, 0.5}}),
            (std::vector<WordTiming>{{"a\u2581b", 0.0, 0.1}, {"c", 0.4, 0.5}}));

  const ordered_json json = WordTiming{"hi", 0.5, 1.0};
  EXPECT_EQ(json.dump(), R"({"word":"hi","startTime":0.5,"endTime":1.0})");
  EXPECT_EQ(json.get<WordTiming>(), (WordTiming{"hi", 0.5, 1.0}));
}

TEST(ASRErrorTest, MessagesMatchTheirKinds) {
  // The exception is held by pointer, so its message has to be got by rethrowing it; the expected
  // texts end with that message.
  const auto underlying = std::make_exception_ptr(std::runtime_error("disk on fire"));
  struct Case {
    ASRError error;
    const char* message;
  };
  // An empty detail keeps the prefix with its trailing space, and the platform kind gives the
  // caller's text with no prefix at all.
  const Case cases[] = {
      {ASRError::processingFailed(""), "ASR processing failed: "},
      {ASRError::unsupportedPlatform("no"), "no"},
      {ASRError::streamingConversionFailed(underlying), "Streaming audio conversion failed: disk on fire"},
      {ASRError::fileAccessFailed("/tmp/a.wav", underlying),
       "Failed to access audio file at /tmp/a.wav: disk on fire"},
      {ASRError::encoderInstantiationFailed("x"), "Encoder model failed to instantiate: x"},
      {ASRError::notInitialized(), "AsrManager not initialized. Call loadModels() first."},
      {ASRError::invalidAudioData(), "Invalid audio data provided. Must be at least 300ms of 16kHz audio."},
      {ASRError::modelLoadFailed(), "Failed to load Parakeet models."},
      {ASRError::modelCompilationFailed(), "Model compilation failed after recovery attempts."},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error.errorDescription(), c.message);
}

}  // namespace
}  // namespace rivulet
