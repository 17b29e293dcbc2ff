/*
 * Checks decoding options and fallback verdicts as plain values, with no model or audio involved.
 * The JSON tests write default options, alter the object step by step and read it back, so that a
 * refusal can be traced to the altered key. The clip test turns times in seconds into ranges of
 * sample indices, and the verdict test supplies window statistics directly. Several expectations
 * rest on default thresholds, so changing a default affects more than the test that names it.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "Susurra/decoding/DecodingFallback.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"

namespace susurra {
namespace {

TEST(DecodingOptionsTest, DefaultsAndDetectLanguageRule) {
  DecodingOptions options;
  EXPECT_FALSE(options.detectLanguage);
  EXPECT_TRUE(options.suppressTokens.empty());
  EXPECT_EQ(options.concurrentWorkerCount, 16);
  EXPECT_EQ(options.compressionRatioThreshold, 2.4f);
  EXPECT_EQ(options.noSpeechThreshold, 0.6f);
  options.usePrefillPrompt = false;
  // Without an explicit choice, detection is the opposite of prefilling: no prefilled prompt means
  // no language token, so the language has to be detected. An explicit value wins over that rule.
  options.applyDetectLanguage(std::nullopt);
  EXPECT_TRUE(options.detectLanguage);
  options.applyDetectLanguage(false);
  EXPECT_FALSE(options.detectLanguage);
}

TEST(DecodingOptionsTest, JsonWritesOnlyPresentOptionalsAndReadsBack) {
  nlohmann::json json = DecodingOptions{}.toJson();
  // Counts the keys written for default options. A new field that is written by default changes
  // this number, whereas an unset optional does not.
  EXPECT_EQ(json.size(), 21u);
  EXPECT_EQ(json["task"], nlohmann::json::parse(R"({"transcribe":{}})"));
  for (const char* absent : {"language", "maxInitialTimestamp", "maxWindowSeek", "promptTokens",
                             "prefixTokens", "chunkingStrategy"}) {
    EXPECT_FALSE(json.contains(absent)) << absent;
  }
  DecodingOptions back = DecodingOptions::fromJson(json);
  EXPECT_EQ(back.toJson(), json);

  // For an optional threshold, null reads as no value. That is not the same as the default of 2.4,
  // since it turns the test off.
  json["compressionRatioThreshold"] = nullptr;
  EXPECT_FALSE(DecodingOptions::fromJson(json).compressionRatioThreshold.has_value());
  json["chunkingStrategy"] = "vad";
  EXPECT_EQ(DecodingOptions::fromJson(json).chunkingStrategy, ChunkingStrategy::vad);
  // The names are case-sensitive, and an unknown one is refused instead of being read as absent.
  json["chunkingStrategy"] = "VAD";
  EXPECT_ANY_THROW(DecodingOptions::fromJson(json));
  // The bad strategy is removed first, so the next failure can come only from the missing
  // suppressTokens, which is a required key.
  json.erase("chunkingStrategy");
  json.erase("suppressTokens");
  EXPECT_ANY_THROW(DecodingOptions::fromJson(json));
}

TEST(DecodingOptionsTest, TaskObjectNeedsExactlyOneKnownKey) {
  nlohmann::json json = DecodingOptions{}.toJson();
  struct Case {
    const char* task;
    std::optional<DecodingTask> expected;
  };
  // Unknown keys are ignored when counting, so "other" does no harm next to "transcribe". No known
  // key, two known keys, or a value that is not an object are each refused.
  for (const Case& c :
       {Case{R"({"translate":{}})", DecodingTask::translate},
        Case{R"({"transcribe":{},"other":1})", DecodingTask::transcribe}, Case{R"({})", std::nullopt},
        Case{R"({"transcribe":{},"translate":{}})", std::nullopt},
        Case{R"({"transcribe":1})", std::nullopt}}) {
    json["task"] = nlohmann::json::parse(c.task);
    if (c.expected) {
      EXPECT_EQ(DecodingOptions::fromJson(json).task, *c.expected) << c.task;
    } else {
      EXPECT_ANY_THROW(DecodingOptions::fromJson(json)) << c.task;
    }
  }
  json["task"] = nlohmann::json::object();
  try {
    DecodingOptions::fromJson(json);
    FAIL();
  } catch (const nlohmann::json::exception& e) {
    // Searches within the message because the JSON library puts its own error prefix in front of
    // the text.
    EXPECT_NE(std::string(e.what()).find("Invalid number of keys found, expected one."), std::string::npos);
  }
}

TEST(DecodingOptionsTest, SeekClipsAreRoundedPairedAndClamped) {
  using Clips = std::vector<std::pair<std::int64_t, std::int64_t>>;
  struct Case {
    std::vector<float> timestamps;
    std::int64_t frames;
    Clips expected;
  };
  // Times are multiplied by 16000 and rounded: 0.00003 gives 0.48 and becomes 0, while 0.0001
  // gives 1.6 and becomes 2. Times are taken in pairs, and a last one without a partner runs to
  // the end. For 10 to 20 seconds in 16000 samples both ends clamp to 16000, so the empty clip is
  // dropped.
  for (const Case& c : std::vector<Case>{
           {{}, 480000, {{0, 480000}}},
           {{5.0f}, 480000, {{80000, 480000}}},
           {{1.0f, 2.0f}, 480000, {{16000, 32000}}},
           {{1.0f, 2.0f, 3.0f}, 100000, {{16000, 32000}, {48000, 100000}}},
           {{0.00003f}, 1000, {{0, 1000}}},
           {{0.0001f}, 1000, {{2, 1000}}},
           // Reversed, negative and past-the-end clips never reach the reader as indices.
           {{2.0f, 1.0f}, 480000, {}},
           {{-1.0f, 1.0f}, 480000, {{0, 16000}}},
           {{10.0f, 20.0f}, 16000, {}},
           {{0.5f, 20.0f}, 16000, {{8000, 16000}}},
       }) {
    DecodingOptions options;
    options.clipTimestamps = c.timestamps;
    EXPECT_EQ(options.prepareSeekClips(c.frames), c.expected);
  }
}

TEST(DecodingFallbackTest, TestsRunInOrderAndStrictly) {
  DecodingOptions options;
  // These numbers fail every test at once, so the reason returned shows which comes first. Each
  // following call makes one more test pass and exposes the next in order.
  auto v = DecodingFallback::verdict(options, true, 0.9f, 10.0f, -5.0f);
  ASSERT_TRUE(v);
  EXPECT_TRUE(v->needsFallback);
  EXPECT_EQ(v->fallbackReason, "firstTokenLogProbThreshold");
  v = DecodingFallback::verdict(options, false, 0.9f, 10.0f, -5.0f);
  ASSERT_TRUE(v);
  EXPECT_FALSE(v->needsFallback);
  EXPECT_EQ(v->fallbackReason, "silence");
  EXPECT_EQ(DecodingFallback::verdict(options, false, 0.1f, 10.0f, -5.0f)->fallbackReason,
            "compressionRatioThreshold");
  EXPECT_EQ(DecodingFallback::verdict(options, false, 0.1f, 1.0f, -5.0f)->fallbackReason, "logProbThreshold");
  // Values exactly at the thresholds raise no verdict, because the comparisons are strict.
  EXPECT_FALSE(DecodingFallback::verdict(options, false, 0.6f, 2.4f, -1.0f));
  // Comparisons with NaN are false, so an undefined compression ratio does not trigger a fallback.
  EXPECT_FALSE(DecodingFallback::verdict(options, false, 0.1f, std::nanf(""), 0.0f));
  DecodingOptions off;
  // A threshold without a value disables its test, however extreme the number is.
  off.noSpeechThreshold = off.compressionRatioThreshold = off.logProbThreshold = std::nullopt;
  EXPECT_FALSE(DecodingFallback::verdict(off, false, 1.0f, 100.0f, -100.0f));
}

}  // namespace
}  // namespace susurra
