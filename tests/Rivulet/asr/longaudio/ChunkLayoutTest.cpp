#include <gtest/gtest.h>

#include "Rivulet/asr/longaudio/ChunkLayout.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"

namespace rivulet {
namespace {

using Starts = std::vector<ChunkStartDecision>;

ChunkLayout layoutOver(const AudioSampleSource& source, double overlapSeconds = 2.0,
                       std::int64_t warmupFrames = 0) {
  return ChunkLayout(source, source.sampleCount(), {overlapSeconds, 1280, warmupFrames});
}

std::vector<float> constant(std::size_t count, float value) { return std::vector<float>(count, value); }

void fill(std::vector<float>& samples, std::int64_t from, std::int64_t to, float value) {
  std::fill(samples.begin() + from, samples.begin() + to, value);
}

std::vector<std::int64_t> startsOf(const Starts& starts) {
  std::vector<std::int64_t> values;
  for (const auto& decision : starts) values.push_back(decision.start);
  return values;
}

TEST(ChunkLayoutTest, LayoutAndStrideFollowMelContextVersionAndOverlap) {
  const ArrayAudioSampleSource source(constant(10, 0));
  struct Case {
    bool melContext;
    bool pauseAligned;  // the version-3 model; the others (and none) are not
    std::int64_t warmupFrames;
    ChunkGeometry expected;
  };
  const Case cases[] = {
      {true, false, 0, {238080, 206080, 1280, 0}}, {false, true, 0, {239360, 207360, 0, 0}},
      {true, true, 3, {238080, 206080, 1280, 0}},  {false, true, 3, {239360, 207360, 0, 3840}},
      {false, false, 3, {239360, 207360, 0, 0}},
  };
  for (const Case& c : cases) {
    const WindowDecoderFacts facts{.melChunkContext = c.melContext, .pauseAlignedChunks = c.pauseAligned};
    EXPECT_EQ(layoutOver(source, 2.0, c.warmupFrames).geometry(facts), c.expected)
        << c.melContext << " " << c.warmupFrames;
  }
  // The overlap is cut to half a chunk (whole frames); no overlap strides a whole chunk.
  EXPECT_EQ(layoutOver(source, 10.0).strideSamples(239360), 239360 - 119040);
  EXPECT_EQ(layoutOver(source, 0.0).strideSamples(239360), 239360);
  EXPECT_EQ(layoutOver(source, 0.0).strideSamples(100), 1280) << "at least one frame";
}

TEST(ChunkLayoutTest, SpeechEndIsTheEndOfTheLastAudibleBlock) {
  std::vector<float> lastSecondSilent = constant(116000, 0.0f);
  fill(lastSecondSilent, 0, 100000, 0.1f);
  std::vector<float> faintTail = constant(116000, 0.0004f);
  fill(faintTail, 0, 100000, 0.1f);
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::int64_t expected;
  };
  const Case cases[] = {
      {"empty", {}, 0},
      {"silent throughout", constant(100000, 0.0f), 100000},
      {"speech to the end", constant(100000, 0.1f), 100000},
      // Blocks count back from the end: 116000 − 12 × 1280 = 100640 ends the last audible one.
      {"last second silent", lastSecondSilent, 100640},
      {"tail below 0.0005 RMS", faintTail, 100640},
  };
  for (const Case& c : cases) {
    const ArrayAudioSampleSource source(c.samples);
    EXPECT_EQ(layoutOver(source).speechEndSamples(), c.expected) << c.name;
  }
}

TEST(ChunkLayoutTest, RegularStartsStepByTheStrideBelowTheEnd) {
  for (const auto& [total, expected] : std::vector<std::pair<std::size_t, std::vector<std::int64_t>>>{
           {0, {0}}, {207360, {0}}, {207361, {0, 207360}}, {500000, {0, 207360, 414720}}}) {
    const ArrayAudioSampleSource source(constant(total, 0.25f));
    const ChunkLayout layout = layoutOver(source);
    const Starts regular = layout.regularChunkStarts(207360);
    EXPECT_EQ(startsOf(regular), expected) << total;
    EXPECT_TRUE(
        std::none_of(regular.begin(), regular.end(), [](const auto& d) { return d.useWarmupPrefix; }));
    EXPECT_EQ(startsOf(layout.silenceAlignedChunkStarts(239360, 207360, false)), expected) << total;
  }
}

TEST(ChunkLayoutTest, StartsMoveIntoNearbyPauses) {
  const std::vector<float> steady = constant(500000, 0.25f);
  std::vector<float> paused = steady;
  fill(paused, 196000, 204000, 0.0f);  // 2 s before the nominal start 207360
  // Within ±6 frames, a dip not quiet enough for the wide search (16 % of the median).
  std::vector<float> nearDip = steady;
  fill(nearDip, 209920, 212480, 0.1f);
  std::vector<float> farDip = steady;
  fill(farDip, 209920 + 5 * 1280, 212480 + 5 * 1280, 0.1f);
  struct Case {
    const char* name;
    const std::vector<float>& samples;
    std::vector<std::int64_t> expected;
  };
  const Case cases[] = {
      // Frame 155 is the first whose whole ±1280 window lies in the zeros; near the third
      // nominal start no window is quieter than the rest, so it stays on the grid.
      {"pause", paused, {0, 198400, 414720}},
      {"steady", steady, {0, 207360, 414720}},
      {"dip within six frames", nearDip, {0, 211200, 414720}},
      {"dip eight frames away", farDip, {0, 207360, 414720}},
  };
  for (const Case& c : cases) {
    const ArrayAudioSampleSource source(c.samples);
    EXPECT_EQ(startsOf(layoutOver(source).silenceAlignedChunkStarts(239360, 207360, false)), c.expected)
        << c.name;
  }

  // Equal energies pick the earliest frame: two separate pauses, the earlier one wins.
  std::vector<float> twoPauses = steady;
  fill(twoPauses, 190720, 193280, 0.0f);  // frame 150
  fill(twoPauses, 217600, 220160, 0.0f);  // frame 171
  const ArrayAudioSampleSource source(twoPauses);
  EXPECT_EQ(startsOf(layoutOver(source).silenceAlignedChunkStarts(239360, 207360, false)),
            (std::vector<std::int64_t>{0, 192000, 414720}));
}

TEST(ChunkLayoutTest, WarmupPrefixIsAskedForWhenSoundFollowsThePause) {
  // A two-frame pause at frame 150 with sound right after it, and sound at the nominal start
  // and where the chunk would end: the pause is dropped for the grid start.
  std::vector<float> shortPause = constant(500000, 0.25f);
  fill(shortPause, 190720, 193280, 0.0f);
  // The same pause followed by 0.2 s of quiet needs no warm-up and stays.
  std::vector<float> longPause = shortPause;
  fill(longPause, 190720, 196480, 0.0f);
  struct Case {
    const char* name;
    const std::vector<float>& samples;
    bool canUseWarmupPrefix;
    ChunkStartDecision second;
  };
  const Case cases[] = {
      {"sound after the pause", shortPause, true, {207360, false}},
      {"sound after the pause, no warm-up allowed", shortPause, false, {192000, false}},
      {"quiet after the pause", longPause, true, {192000, false}},
  };
  for (const Case& c : cases) {
    const ArrayAudioSampleSource source(c.samples);
    const Starts starts = layoutOver(source).silenceAlignedChunkStarts(239360, 207360, c.canUseWarmupPrefix);
    ASSERT_GE(starts.size(), 2u) << c.name;
    EXPECT_EQ(starts[1], c.second) << c.name;
  }

  const ArrayAudioSampleSource source(shortPause);
  const ChunkLayout layout = layoutOver(source);
  EXPECT_TRUE(layout.shouldUseWarmupPrefix(192000)) << "sound 0.08 s after the start";
  EXPECT_FALSE(
      ChunkLayout(ArrayAudioSampleSource(longPause), 500000, {2.0, 1280, 0}).shouldUseWarmupPrefix(192000));
  EXPECT_TRUE(layout.shouldUseWarmupPrefix(500000 - 100)) << "the audio ends first";
  EXPECT_FLOAT_EQ(layout.boundaryEnergyScore(192000, 1280), 0.0f);
  EXPECT_FLOAT_EQ(layout.boundaryEnergyScore(0, 1280), 0.0625f) << "clipped to the audio";
  EXPECT_FLOAT_EQ(layout.boundaryEnergyScore(-5000, 1280), 0.0f) << "empty window";
}

TEST(ChunkLayoutTest, EachChunkWindowSitsOnTheWholeAudiosFrameLine) {
  const ArrayAudioSampleSource source(std::vector<float>(500000, 0.0f));
  const ChunkLayout layout(source, source.sampleCount(), {2.0, 1280, 0});
  struct Case {
    const char* name;
    std::int64_t start, prefix, melContext, chunkSamples;
    std::optional<std::int64_t> speechEnd;
    std::int64_t readStart, readEnd, actualFrames, contextFrames, frameOffset;
    std::optional<std::int64_t> emitAfter;
    bool last;
  };
  const Case cases[] = {
      {"first chunk", 0, 0, 0, 238080, std::nullopt, 0, 238080, 186, 0, 0, std::nullopt, false},
      // One frame of mel context before the chunk's own audio at 206080 (frame 161): the
      // window's frame 0 is the context frame, 160.
      {"mel context", 206080, 0, 1280, 238080, std::nullopt, 204800, 444160, 186, 1, 160, std::nullopt,
       false},
      {"last chunk with mel context", 412160, 0, 1280, 238080, std::nullopt, 410880, 500000, 69, 1, 321,
       std::nullopt, true},
      // Reading back 153600 samples (120 frames) fills the window; tokens before frame 324
      // belong to the previous chunk.
      {"look-back", 414720, 0, 0, 239360, 500000, 261120, 500000, 187, 0, 204, 324, true},
      // The look-back ends the chunk at the speech end, before the recording ends; it is
      // still the last window of the stream.
      {"look-back to the speech end", 414720, 0, 0, 239360, 450000, 211200, 450560, 187, 0, 165, 324, true},
      {"warm-up prefix", 207360, 8960, 1280, 239360, std::nullopt, 198400, 437760, 187, 0, 155, 162, false},
      {"nothing left before the speech end", 460000, 0, 0, 239360, 450000, 0, 0, 0, 0, 0, std::nullopt, true},
  };
  for (const Case& c : cases) {
    const auto plan = layout.planChunkWindow(c.start, c.prefix, c.melContext, c.chunkSamples, c.speechEnd);
    if (c.readEnd == 0) {
      EXPECT_FALSE(plan.has_value()) << c.name;
      continue;
    }
    ASSERT_TRUE(plan.has_value()) << c.name;
    EXPECT_EQ(plan->readStart, c.readStart) << c.name;
    EXPECT_EQ(plan->readEnd, c.readEnd) << c.name;
    EXPECT_EQ(plan->actualAudioFrames, c.actualFrames) << c.name;
    EXPECT_EQ(plan->window.contextFrameAdjustment, c.contextFrames) << c.name;
    EXPECT_EQ(plan->window.globalFrameOffset, c.frameOffset) << c.name;
    EXPECT_EQ(plan->window.emitTokensAfterGlobalFrame, c.emitAfter) << c.name;
    EXPECT_EQ(plan->window.initialTimeIndexOverride,
              c.emitAfter ? std::optional<std::int64_t>(0) : std::nullopt)
        << c.name;
    EXPECT_EQ(plan->window.isLastChunk, c.last) << c.name;
  }
}

TEST(ChunkLayoutTest, AFailingReadFailsTheWholeSearch) {
  const testing::FailingSource source(constant(500000, 0.25f), 300000);
  const ChunkLayout layout = layoutOver(source);
  EXPECT_THROW(layout.speechEndSamples(), std::runtime_error);
  EXPECT_THROW(layout.silenceAlignedChunkStarts(239360, 207360, false), std::runtime_error);
  EXPECT_EQ(startsOf(layout.regularChunkStarts(207360)), (std::vector<std::int64_t>{0, 207360, 414720}));
}

}  // namespace
}  // namespace rivulet
