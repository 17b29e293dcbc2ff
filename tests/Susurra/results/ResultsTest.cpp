/*
 * Exercises the values a transcription produces and the functions that reshape them: errors,
 * timings, segments, whole results and their JSON forms. Most tests build segments with the local
 * helper, pass them through a conversion, shift or merge, and compare exact fields. The
 * expectations fix the edge cases in particular, such as absent against empty words, null results
 * inside a merge and numbers that JSON can't hold. No state is carried from one test to the next.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "Susurra/core/StringExtensions.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/results/TextUtilities.hpp"
#include "Susurra/results/TranscriptionResult.hpp"
#include "Susurra/results/TranscriptionUtilities.hpp"

namespace susurra {
namespace {

// Words stay unset unless asked for, which differs from an empty list. The three tokens and the
// single log probability are fixed because later tests count the tokens and look up the key 50364.
TranscriptionSegment segment(std::int64_t id, float start, float end, std::string text, bool words = false) {
  TranscriptionSegment s;
  s.id = id;
  s.start = start;
  s.end = end;
  s.text = std::move(text);
  s.tokens = {1, 2, 3};
  s.tokenLogProbs = {{{50364, -0.25f}}};
  if (words) s.words = std::vector<WordTiming>{{" hi", {5}, start, end, 0.9f}};
  return s;
}

TEST(WhisperErrorTest, DescribesItselfAndComparesCaseAndText) {
  auto error = WhisperError::modelsUnavailable("Models are unavailable");
  EXPECT_EQ(error.errorDescription(), "Models are unavailable");
  EXPECT_TRUE(error == WhisperError::modelsUnavailable("Models are unavailable"));
  EXPECT_FALSE(error == WhisperError::modelsUnavailable("other"));
  EXPECT_FALSE(error == WhisperError::tokenizerUnavailable("Models are unavailable"));
  // The same letter in two encodings, e followed by a combining accent and the single precomposed
  // character, must compare equal, so a plain byte comparison wouldn't do.
  EXPECT_TRUE(WhisperError::loadAudioFailed("e\u0301") == WhisperError::loadAudioFailed("\u00e9"));
}

TEST(StringExtensionsTest, NormalizesWordsAndTrimsSpecialCharacters) {
  // A hyphen turns into a space and runs of spaces collapse into one, but an apostrophe vanishes
  // without leaving a gap: "it's" becomes "its".
  EXPECT_EQ(normalized(" Hello, World -- it's  ME! "), "hello world its me");
  EXPECT_EQ(normalized("co-op"), "co op");
  EXPECT_EQ(trimmingSpecialTokenCharacters("<|endoftext|>"), "endoftext");
  // Special characters are trimmed at the ends only; inside the text they stay.
  EXPECT_EQ(trimmingSpecialTokenCharacters("a<|b"), "a<|b");
}

TEST(TimingsTest, DefaultsJsonAndDerivedFigures) {
  TranscriptionTimings timings;
  auto json = timings.toJson();
  EXPECT_EQ(json.size(), 33u);
  // The largest finite double, so any real start time is earlier than the default.
  EXPECT_EQ(json["pipelineStart"].get<double>(), 1.7976931348623157e308);
  EXPECT_EQ(json["inputAudioSeconds"].get<double>(), 0.001);
  EXPECT_EQ(json["fullPipeline"].get<double>(), 0.0);
  // With no tokens and no elapsed time the rate is 0 / 0, which is NaN. The default audio length
  // of 0.001 isn't zero, so the other two figures come out as 0 / 0.001 = 0 and 0.001 / 0 =
  // infinity.
  EXPECT_TRUE(std::isnan(timings.tokensPerSecond()));
  EXPECT_EQ(timings.realTimeFactor(), 0.0);
  EXPECT_TRUE(std::isinf(timings.speedFactor()));
  EXPECT_EQ(TranscriptionTimings::fromJson(json).toJson(), json);
  json.erase("logmels");
  EXPECT_ANY_THROW(TranscriptionTimings::fromJson(json));
  EXPECT_EQ(description(TranscriptionState::convertingAudio), "Converting Audio");
}

TEST(ResultJsonTest, SeekTimeAndWordsFollowTheirForms) {
  TranscriptionResult result("t", {segment(0, 0, 1, "a"), segment(1, 1, 2, "b", true)}, "en", {});
  auto json = result.toJson();
  EXPECT_TRUE(json.contains("seekTime") && json["seekTime"].is_null());
  EXPECT_FALSE(json["segments"][0].contains("words"));
  // JSON object keys are strings, so the integer token id is written as "50364" and has to be
  // parsed back.
  EXPECT_EQ(json["segments"][0]["tokenLogProbs"][0]["50364"].get<float>(), -0.25f);
  auto back = TranscriptionResult::fromJson(json);
  EXPECT_EQ(back->segments(), result.segments());
  EXPECT_EQ(back->allWords().size(), 1u);
  // TranscriptionResult writes a null seekTime and insists on finding the key again, while
  // TranscriptionResultStruct leaves an unset value out and accepts its absence. The two forms are
  // therefore not interchangeable.
  json.erase("seekTime");
  EXPECT_ANY_THROW(TranscriptionResult::fromJson(json));
  EXPECT_FALSE(TranscriptionResultStruct::fromJson(json).seekTime);
  EXPECT_FALSE(TranscriptionResultStruct{}.toJson().contains("seekTime"));

  // An empty array must survive reading as a list that is set but empty, which makes the segment
  // unequal to one without words.
  json["segments"][0]["words"] = nlohmann::json::array();
  auto withEmpty = TranscriptionSegment::fromJson(json["segments"][0]);
  ASSERT_TRUE(withEmpty.words);
  EXPECT_NE(withEmpty, segment(0, 0, 1, "a"));

  auto infinite = segment(0, 0, 1, "a");
  // JSON has no notation for infinity, so writing has to fail; otherwise the value would be lost
  // without notice.
  infinite.compressionRatio = INFINITY;
  EXPECT_ANY_THROW(infinite.toJson());
}

TEST(ResultLogTest, TimingsReportShape) {
  TranscriptionResult result("", {segment(0, 0, 1, "a")}, "en", {});
  std::string report = result.timingsReport();
  EXPECT_EQ(report.rfind("---- Transcription Timings ----\nAudio Load:          ", 0), 0u);
  EXPECT_NE(report.find("Total Tokens:                  3\n"), std::string::npos);
  EXPECT_EQ(report.substr(report.size() - 4), " 0.0");
}

TEST(TextUtilitiesTest, CompressionRatios) {
  EXPECT_TRUE(std::isinf(TextUtilities::compressionRatio(std::string_view(""))));
  // A single byte grows when compressed, because the format adds overhead of its own, so the ratio
  // falls below one.
  EXPECT_LT(TextUtilities::compressionRatio(std::string_view("a")), 1.0f);
  std::vector<std::int64_t> repeated(200, 50257);
  std::vector<std::int64_t> distinct;
  // 977 and 51865 share no factor, so the 200 products stay distinct after the modulo and give the
  // compressor little to reuse.
  for (int i = 0; i < 200; ++i) distinct.push_back(i * 977 % 51865);
  EXPECT_GT(TextUtilities::compressionRatio(repeated), 4 * TextUtilities::compressionRatio(distinct));
  // Level-5 raw DEFLATE of "aaaaaaaaaa" is 5 bytes: 10 / 5.
  EXPECT_FLOAT_EQ(TextUtilities::compressionRatio(std::string_view("aaaaaaaaaa")), 2.0f);
}

TEST(TranscriptionUtilitiesTest, ShiftsFormatsAndPrefixes) {
  auto shifted = TranscriptionUtilities::updateSegmentTimings(segment(0, 1, 2, "a", true), 1.5f);
  // The shift is in seconds and the seek in samples: 1.5 * 16000 = 24000. Segment and word times
  // move by the same 1.5, so the word ending at 2 now ends at 3.5.
  EXPECT_EQ(shifted.seek, 24000);
  EXPECT_FLOAT_EQ(shifted.start, 2.5f);
  EXPECT_FLOAT_EQ((*shifted.words)[0].end, 3.5f);
  auto byIndex = TranscriptionUtilities::updateSegmentTimingsByIndex(segment(0, 0, 1, "a"), 480000);
  // Here the offset is given in samples: 480000 / 16000 = 30 s, which moves the end from 1 to 31.
  EXPECT_EQ(byIndex.seek, 480000);
  EXPECT_FLOAT_EQ(byIndex.end, 31.0f);
  EXPECT_FALSE(byIndex.words);
  EXPECT_EQ(TranscriptionUtilities::formatSegments({segment(0, 1.5f, 2.25f, "T")}, true)[0],
            "[1.50 --> 2.25] T");

  auto words = [](std::vector<std::string> texts) {
    std::vector<WordTiming> list;
    for (auto& t : texts) list.push_back({t, {}, 0, 0, 0});
    return list;
  };
  // Words are compared in normalized form, so "Hello," equals " hello" and "co-op" equals "co op".
  // The prefix ends at x against y although the last words agree again, and the words returned
  // come from the second list.
  auto prefix = TranscriptionUtilities::findLongestCommonPrefix(words({"Hello,", "co-op", "x", "same"}),
                                                                words({" hello", "co op", "y", "same"}));
  ASSERT_EQ(prefix.size(), 2u);
  EXPECT_EQ(prefix[0].word, " hello");
  EXPECT_TRUE(TranscriptionUtilities::findLongestDifferentSuffix(words({"a"}), words({"a"})).empty());
}

TEST(TranscriptionUtilitiesTest, MergesResultsWithConsecutiveIds) {
  auto timed = [](double start, double run) {
    TranscriptionTimings t;
    t.pipelineStart = start;
    t.fullPipeline = run;
    t.totalDecodingLoops = 3;
    return t;
  };
  auto a = std::make_shared<TranscriptionResult>(
      "one", std::vector{segment(0, 0, 1, "a"), segment(1, 1, 2, "b")}, "de", timed(0, 10));
  auto b = std::make_shared<TranscriptionResult>(
      "two", std::vector{segment(0, 0, 1, "c"), segment(1, 1, 2, "d")}, "en", timed(2, 10));
  auto merged = TranscriptionUtilities::mergeTranscriptionResults({a, nullptr, b});
  // The null entry still takes part in the join as an empty text: "one", "" and "two" with a space
  // between them give two spaces.
  EXPECT_EQ(merged->text(), "one  two");
  EXPECT_EQ(merged->language(), "de");
  std::vector<std::int64_t> ids;
  for (const auto& s : merged->segments()) ids.push_back(s.id);
  // Both inputs number their segments 0 and 1, so merging has to renumber them to keep the ids
  // unique.
  EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 1, 2, 3}));
  // The duration spans from the earliest start to the latest end, so overlapping runs aren't
  // counted twice: max(0 + 10, 2 + 10) - 0 = 12. Decoding loops are simply added, 3 + 3.
  EXPECT_DOUBLE_EQ(merged->timings().fullPipeline, 12.0);
  EXPECT_DOUBLE_EQ(merged->timings().totalDecodingLoops, 6.0);
  EXPECT_FALSE(merged->seekTime());

  auto c = std::make_shared<TranscriptionResult>("", std::vector<TranscriptionSegment>{}, "en", timed(5, 5));
  // The second run lies inside the first, from 5 to 10, so the span stays at 10.
  EXPECT_DOUBLE_EQ(TranscriptionUtilities::mergeTranscriptionResults({a, c})->timings().fullPipeline, 10.0);
  auto empty = TranscriptionUtilities::mergeTranscriptionResults({});
  EXPECT_EQ(empty->language(), "en");
  // With nothing to merge, the start must be 0 and not the huge default of fresh timings.
  EXPECT_EQ(empty->timings().pipelineStart, 0.0);
  EXPECT_EQ(TranscriptionUtilities::mergeTranscriptionResults({nullptr, nullptr})->text(), " ");
  // A given word list replaces the text of the results, even when it is empty, so "one" doesn't
  // appear.
  EXPECT_EQ(TranscriptionUtilities::mergeTranscriptionResults({a}, std::vector<WordTiming>{})->text(), "");
}

}  // namespace
}  // namespace susurra
