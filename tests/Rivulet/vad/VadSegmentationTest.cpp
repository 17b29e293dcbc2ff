/*
 * Checks how per-window probabilities become speech segments, in batch and chunk by chunk. Most
 * batch tests build VadResult lists by hand and call segmentSpeech without a model; the streaming
 * ones script a model and pass the state returned by one call into the next. Both paths count
 * alike: window k starts at sample k × 4096, at 16000 samples per second, and by default speech
 * starts at 0.85 and turns silent below 0.70. Expected positions are worked out from those window
 * starts plus or minus the padding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/vad/VadError.hpp"
#include "Rivulet/vad/VadManager.hpp"
#include "Rivulet/vad/VadSegmentationConfigError.hpp"
#include "tests/Rivulet/support/ScriptedVadModel.hpp"

namespace rivulet {
namespace {

using testing::scriptedVadModel;

// Builds results without running a model. The 0.85 mirrors the default threshold; the time and
// state fields get neutral values because these tests vary only the probabilities.
std::vector<VadResult> resultsOf(const std::vector<float>& probabilities) {
  std::vector<VadResult> results;
  for (const float p : probabilities) results.push_back({p, p >= 0.85f, 0.0, VadState::initial()});
  return results;
}

std::vector<float> repeated(std::initializer_list<std::pair<float, int>> runs) {
  std::vector<float> values;
  for (const auto& [p, count] : runs) values.insert(values.end(), count, p);
  return values;
}

// Comparing sample indices keeps the expectations exact integers, where seconds would need a
// tolerance.
struct SampleRange {
  std::int64_t start;
  std::int64_t end;
  friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

// Lets GoogleTest print a failed comparison as [0, 9792) instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const SampleRange& range) {
  return out << "[" << range.start << ", " << range.end << ")";
}

TEST(VadSegmentationTest, SpeechRangesFollowHysteresisMinimumsSplittingAndPadding) {
  VadSegmentationConfig wide;
  // 0.3 s is 4800 samples, more than half of a one-window gap of 4096, and a zero minimum silence
  // ends speech at the first silent window. Together they force two segments to compete for the
  // same gap.
  wide.speechPadding = 0.3;
  wide.minSilenceDuration = 0;
  VadSegmentationConfig latest;
  // Makes a forced split without a qualifying silence take the latest dip instead of the longest.
  latest.useMaxPossibleSilenceAtMaxSpeech = false;
  struct Case {
    const char* what;
    std::vector<float> probabilities;
    std::int64_t samples;
    VadSegmentationConfig config;
    std::vector<SampleRange> expected;
  };
  // Two dips below the silence threshold that do not qualify for a split (0.5 > 0.3): a long
  // early one and a short later one, then speech past its longest.
  const std::vector<float> twoDips = repeated({{0.9f, 5}, {0.5f, 2}, {0.9f, 10}, {0.5f, 1}, {0.9f, 42}});
  // Silence is measured from the start of the first silent window to the start of the current one.
  // In the first case it begins at 2 × 4096 = 8192; window 5 starts at 20480, 12288 samples later,
  // which reaches the minimum of 12000, so speech ends at 8192 + 1600 padding = 9792. A forced cut
  // needs more than 216704 samples: in unbroken speech window 53, at 217088, is the first beyond
  // that, giving 217088 + 1600 = 218688. The next segment opens at window 54: 221184 - 1600 =
  // 219584.
  const std::vector<Case> cases = {
      {"silence of four windows ends speech; padding after",
       {0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f},
       24576,
       {},
       {{0, 9792}}},
      {"open speech ends with the audio; start padded back", {0.1f, 0.9f, 0.9f}, 12288, {}, {{2496, 12288}}},
      {"speech shorter than the minimum at the audio's end is dropped", {0.1f, 0.9f}, 4096 + 2000, {}, {}},
      {"a window between the thresholds keeps the pending end",
       {0.9f, 0.1f, 0.8f, 0.1f, 0.1f},
       20480,
       {},
       {{0, 5696}}},
      {"a short gap is shared instead of padded",
       {0.9f, 0.9f, 0.1f, 0.9f, 0.9f, 0.1f},
       24576,
       wide,
       {{0, 10240}, {10240, 24576}}},
      {"no silence inside: cut at the current window, resume on a later one",
       repeated({{0.9f, 60}}),
       245760,
       {},
       {{0, 218688}, {219584, 245760}}},
      {"cut at a qualifying silence, go on after it",
       repeated({{0.9f, 10}, {0.1f, 2}, {0.9f, 48}}),
       245760,
       {},
       {{0, 42560}, {47552, 245760}}},
      {"no qualifying silence: the longest", twoDips, 245760, {}, {{0, 22080}, {27072, 245760}}},
      {"no qualifying silence: the latest", twoDips, 245760, latest, {{0, 71232}, {72128, 245760}}},
      {"nothing above the speech threshold", {0.84f, 0.5f, 0.84f}, 12288, {}, {}},
      {"no results", {}, 12288, {}, {}},
      {"no samples", {0.9f, 0.9f}, 0, {}, {}},
  };
  VadManager manager(VadConfig::defaults(),
                     std::shared_ptr<platform::Model>());  // segmenting results needs no model
  // More of the numbers: the dropped speech lasts 6096 - 4096 = 2000 samples, under the minimum of
  // 2400. The shared gap runs from 8192 to 12288, and half of it, 2048, goes to each side, so both
  // segments meet at 10240. The qualifying silence covers windows 10 and 11: cut at 40960 + 1600,
  // restart at 49152 - 1600. In twoDips the longest dip starts at window 5 (20480 + 1600 = 22080),
  // the latest at window 17 (69632 + 1600 = 71232).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<SampleRange> found;
    // Rounds instead of truncating, since a time such as 0.612 s times 16000 may land just below
    // the whole sample 9792.
    for (const VadSegment& segment : manager.segmentSpeech(resultsOf(c.probabilities), c.samples, c.config))
      found.push_back({std::llround(segment.startTime * 16000), std::llround(segment.endTime * 16000)});
    EXPECT_EQ(found, c.expected);
  }
}

TEST(VadSegmentationTest, DefaultSegmentsInSeconds) {
  VadManager manager(VadConfig::defaults(), std::shared_ptr<platform::Model>());
  const std::vector<VadSegment> segments = manager.segmentSpeech(resultsOf({0.1f, 0.9f, 0.9f}), 12288);
  ASSERT_EQ(segments.size(), 1u);
  // Window 1 starts at 4096; less 1600 of padding that is 2496 samples, or 0.156 s. The end is the
  // end of the audio, 12288 / 16000 = 0.768 s, with no padding beyond it.
  EXPECT_DOUBLE_EQ(segments[0].startTime, 0.156);
  EXPECT_DOUBLE_EQ(segments[0].endTime, 0.768);
  EXPECT_EQ(segments[0].startSample(16000), 2496);
  EXPECT_EQ(segments[0].sampleCount(16000), 12288 - 2496);
}

TEST(VadSegmentationTest, ConfigurationDerivesThresholdsAndSampleCounts) {
  const VadSegmentationConfig defaults;
  const VadSegmentationConfig::Samples samples = defaults.samples();
  // At 16000 samples per second 2400 is 0.15 s, 1600 is 0.1 s, 12000 is 0.75 s and 1568 is 0.098
  // s.
  EXPECT_EQ(samples.minSpeech, 2400);
  EXPECT_EQ(samples.padding, 1600);
  EXPECT_EQ(samples.minSilence, 12000);
  EXPECT_EQ(samples.minSilenceAtMaxSpeech, 1568);
  EXPECT_EQ(samples.maxSpeech, 216704);
  EXPECT_FLOAT_EQ(defaults.positiveThreshold(0.85f), 0.85f);
  EXPECT_FLOAT_EQ(defaults.effectiveNegativeThreshold(0.85f), 0.70f);
  // The negative threshold normally lies 0.15 below the positive one, as 0.70 does below 0.85. For
  // 0.1 that would be below zero, so the result stops at 0.01.
  EXPECT_FLOAT_EQ(defaults.effectiveNegativeThreshold(0.1f), 0.01f);

  VadSegmentationConfig fixedNegative;
  // With a fixed negative threshold the positive one follows from it and not from the 0.5 passed
  // in: 0.9 + 0.15 would be 1.05, which is capped at 1.
  fixedNegative.negativeThreshold = 0.9f;
  EXPECT_FLOAT_EQ(fixedNegative.positiveThreshold(0.5f), 1.0f);
  EXPECT_FLOAT_EQ(fixedNegative.effectiveNegativeThreshold(0.5f), 0.9f);

  VadSegmentationConfig unlimited;
  // An infinite longest speech is a valid setting. It shows as an absent maxSpeech, so code that
  // uses the count has to handle the empty optional.
  unlimited.maxSpeechDuration = std::numeric_limits<double>::infinity();
  EXPECT_NO_THROW(unlimited.validate());
  EXPECT_FALSE(unlimited.samples().maxSpeech.has_value());
}

TEST(VadSegmentationTest, SettingsOutOfRangeAreRefusedByName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double infinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* setting;
    // A plain function pointer cannot hold captures, so NaN and infinity reach the lambdas as
    // arguments.
    void (*change)(VadSegmentationConfig&, double nan, double infinity);
  };
  // Being finite is not enough: 1e300 seconds times 16000 fits no 64-bit sample count. Zero is
  // refused for the longest speech, although the range test above uses a zero minimum silence.
  const std::vector<Case> cases = {
      {"minSpeechDuration", [](VadSegmentationConfig& c, double, double) { c.minSpeechDuration = -0.1; }},
      {"minSilenceDuration", [](VadSegmentationConfig& c, double n, double) { c.minSilenceDuration = n; }},
      {"speechPadding", [](VadSegmentationConfig& c, double, double i) { c.speechPadding = i; }},
      {"minSilenceAtMaxSpeech",
       [](VadSegmentationConfig& c, double, double) { c.minSilenceAtMaxSpeech = 1e300; }},
      {"maxSpeechDuration", [](VadSegmentationConfig& c, double, double) { c.maxSpeechDuration = 0; }},
      {"maxSpeechDuration", [](VadSegmentationConfig& c, double n, double) { c.maxSpeechDuration = n; }},
      {"silenceThresholdForSplit",
       [](VadSegmentationConfig& c, double, double) { c.silenceThresholdForSplit = 1.5f; }},
      {"negativeThreshold", [](VadSegmentationConfig& c, double, double) { c.negativeThreshold = -0.01f; }},
      {"negativeThresholdOffset",
       [](VadSegmentationConfig& c, double, double) { c.negativeThresholdOffset = -1; }},
  };
  VadManager manager(VadConfig::defaults(), std::shared_ptr<platform::Model>());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting);
    VadSegmentationConfig config;
    c.change(config, nan, infinity);
    try {
      // Assigning a bad value raises nothing; the settings are checked when segmentSpeech receives
      // them.
      manager.segmentSpeech(resultsOf({0.9f}), 4096, config);
      FAIL() << "accepted";
    } catch (const VadSegmentationConfigError& error) {
      EXPECT_EQ(error.setting(), c.setting);
    }
  }
}

// Feeds equal chunks whose probabilities the scripted model answers; returns the events by
// chunk index.
std::vector<std::pair<int, VadStreamEvent>> streamEvents(const std::vector<float>& probabilities,
                                                         bool returnSeconds = false) {
  // The script has one answer per chunk, so chunk k is scored with probabilities[k].
  VadManager manager(VadConfig::defaults(), scriptedVadModel(probabilities).model);
  VadStreamState state = manager.makeStreamState();
  std::vector<std::pair<int, VadStreamEvent>> events;
  for (std::size_t k = 0; k < probabilities.size(); ++k) {
    const VadStreamResult result =
        manager.processStreamingChunk(std::vector<float>(4096, 0.0f), state, {}, returnSeconds, 1);
    EXPECT_FLOAT_EQ(result.probability, probabilities[k]);
    if (result.event) events.emplace_back(static_cast<int>(k), *result.event);
    // Carries the stream forward, since the position and any open speech travel in the state.
    // Without this assignment each chunk would be handled as the first one, at sample 0.
    state = result.state;
  }
  EXPECT_EQ(state.processedSamples, static_cast<std::int64_t>(probabilities.size()) * 4096);
  return events;
}

TEST(VadSegmentationTest, StreamingReportsStartAndEndWithPadding) {
  using Kind = VadStreamEvent::Kind;
  struct Case {
    const char* what;
    std::vector<float> probabilities;
    std::vector<std::pair<int, VadStreamEvent>> expected;
  };
  // Chunk 2 opens speech at 8192 - 1600 = 6592. Silence begins with chunk 4 at 16384, and chunk 7
  // starts 12288 samples later, past the minimum of 12000, so the end is reported there although
  // it lies at 16384 + 1600 = 17984, well before that chunk. In the cancelling case an end still
  // pending from chunk 1 would be reported at chunk 4; counted anew from chunk 4, the silence has
  // reached only 8192 samples by chunk 6.
  const std::vector<Case> cases = {
      {"start less padding; end after four silent chunks",
       {0.1f, 0.1f, 0.9f, 0.9f, 0.1f, 0.1f, 0.1f, 0.1f},
       {{2, {Kind::speechStart, 8192 - 1600, std::nullopt}},
        {7, {Kind::speechEnd, 4 * 4096 + 1600, std::nullopt}}}},
      {"the first chunk starts at sample 0", {0.9f}, {{0, {Kind::speechStart, 0, std::nullopt}}}},
      {"speech again cancels the pending end",
       {0.9f, 0.1f, 0.1f, 0.9f, 0.1f, 0.1f, 0.1f},
       {{0, {Kind::speechStart, 0, std::nullopt}}}},
      {"a chunk between the thresholds keeps the pending end",
       {0.9f, 0.1f, 0.8f, 0.1f, 0.1f},
       {{0, {Kind::speechStart, 0, std::nullopt}}, {4, {Kind::speechEnd, 4096 + 1600, std::nullopt}}}},
      {"between the thresholds never starts", {0.8f, 0.84f, 0.71f}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(streamEvents(c.probabilities), c.expected);
  }
}

TEST(VadSegmentationTest, StreamingTimesAreRoundedToTheAskedDecimals) {
  const auto events = streamEvents({0.1f, 0.9f}, true);
  ASSERT_EQ(events.size(), 1u);
  // Only the time is rounded: 2496 / 16000 = 0.156 becomes 0.2 at one decimal, while the sample
  // index stays exact.
  EXPECT_EQ(events[0].second.sampleIndex, 2496);
  ASSERT_TRUE(events[0].second.time.has_value());
  EXPECT_DOUBLE_EQ(*events[0].second.time, 0.2);
}

TEST(VadSegmentationTest, AFailedStreamingChunkLeavesTheStateToTheCaller) {
  VadManager manager(VadConfig::defaults(),
                     scriptedVadModel({0.9f}, {"", "new_hidden_state", "new_cell_state"}).model);
  const VadStreamState state = manager.makeStreamState();
  // The model gives no probability, so the call throws before it can return a new state. The
  // caller still holds the state from before the chunk and can go on from there.
  EXPECT_THROW(manager.processStreamingChunk(std::vector<float>(4096, 0.0f), state), VadError);
  EXPECT_EQ(state, VadStreamState::initial());
}

TEST(VadSegmentationTest, SegmentAudioCutsTheSamplesOfEachSegment) {
  std::vector<float> samples(24576);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  // Three answers serve six chunks. The cut at 9792 needs silence in chunks 2 to 5, so the last
  // answer, 0.1, has to hold for the remaining calls.
  VadManager manager(VadConfig::defaults(), scriptedVadModel({0.9f, 0.9f, 0.1f}).model);
  const std::vector<std::vector<float>> pieces = manager.segmentSpeechAudio(samples);
  ASSERT_EQ(pieces.size(), 1u);
  ASSERT_EQ(pieces[0].size(), 9792u);
  EXPECT_EQ(pieces[0].front(), 0.0f);
  // The end is exclusive: a piece of 9792 samples from 0 finishes with sample 9791. Since each
  // sample equals its index, the value proves the position.
  EXPECT_EQ(pieces[0].back(), 9791.0f);
}

}  // namespace
}  // namespace rivulet
