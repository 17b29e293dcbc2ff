/*
 * Checks how ChunkProcessor divides long audio into overlapping chunks: their length and stride,
 * where speech ends, and which start positions move into pauses. Each test builds synthetic
 * samples, wraps them in an in-memory or failing source, makes a processor through a small helper
 * and compares exact sample positions. Positions are mostly multiples of the 1280-sample frame, so
 * an expected value divided by 1280 gives its frame number. The tests share no state, only the
 * helpers.
 */
#include <gtest/gtest.h>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"

namespace rivulet {
namespace {

using Starts = std::vector<ChunkProcessor::ChunkStartDecision>;

// The default overlap of 2.0 s is 32000 samples, or 25 frames, which is why a 239360-sample chunk
// strides 207360.
ChunkProcessor processorOver(const AudioSampleSource& source, double overlapSeconds = 2.0,
                             std::int64_t warmupFrames = 0) {
  return ChunkProcessor(source, source.sampleCount(), AppLogger("ChunkProcessor"), overlapSeconds, 1280,
                        warmupFrames);
}

std::vector<float> constant(std::size_t count, float value) { return std::vector<float>(count, value); }

// The range is half-open and unchecked, so `to` must not exceed the vector's size.
void fill(std::vector<float>& samples, std::int64_t from, std::int64_t to, float value) {
  std::fill(samples.begin() + from, samples.begin() + to, value);
}

// Drops the warm-up flag, so comparisons made through it see positions only; a test that cares
// about the flag must compare whole decisions.
std::vector<std::int64_t> startsOf(const Starts& starts) {
  std::vector<std::int64_t> values;
  for (const auto& decision : starts) values.push_back(decision.start);
  return values;
}

TEST(ChunkProcessorLayoutTest, LayoutAndStrideFollowMelContextVersionAndOverlap) {
  const ArrayAudioSampleSource source(constant(10, 0));
  struct Case {
    bool melContext;
    std::optional<AsrModelVersion> version;
    std::int64_t warmupFrames;
    ChunkProcessor::ChunkLayout expected;
  };
  // Mel context takes one frame off the chunk (239360 − 1280 = 238080), and the stride shrinks
  // with it, keeping the 32000-sample overlap. Three warm-up frames give 3 × 1280 = 3840 only for
  // v3 without mel context; the other rows expect 0.
  const Case cases[] = {
      {true, AsrModelVersion::v2, 0, {238080, 206080, 1280, 0}},
      {false, AsrModelVersion::v3, 0, {239360, 207360, 0, 0}},
      {true, AsrModelVersion::v3, 3, {238080, 206080, 1280, 0}},
      {false, AsrModelVersion::v3, 3, {239360, 207360, 0, 3840}},
      {false, AsrModelVersion::v2, 3, {239360, 207360, 0, 0}},
      {false, std::nullopt, 3, {239360, 207360, 0, 0}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(processorOver(source, 2.0, c.warmupFrames).chunkLayout(c.melContext, c.version), c.expected)
        << c.melContext << " " << c.warmupFrames;
  }
  // The overlap is cut to half a chunk (whole frames); no overlap strides a whole chunk.
  EXPECT_EQ(processorOver(source, 10.0).strideSamples(239360), 239360 - 119040);
  EXPECT_EQ(processorOver(source, 0.0).strideSamples(239360), 239360);
  EXPECT_EQ(processorOver(source, 0.0).strideSamples(100), 1280) << "at least one frame";
}

TEST(ChunkProcessorLayoutTest, SpeechEndIsTheEndOfTheLastAudibleBlock) {
  std::vector<float> lastSecondSilent = constant(116000, 0.0f);
  fill(lastSecondSilent, 0, 100000, 0.1f);
  std::vector<float> faintTail = constant(116000, 0.0004f);
  fill(faintTail, 0, 100000, 0.1f);
  struct Case {
    const char* name;
    std::vector<float> samples;
    std::int64_t expected;
  };
  // With no audible block at all the full length is expected, not 0, so a silent recording is not
  // cut to nothing.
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
    EXPECT_EQ(processorOver(source).speechEndSamples(), c.expected) << c.name;
  }
}

TEST(ChunkProcessorLayoutTest, RegularStartsStepByTheStrideBelowTheEnd) {
  // A start must lie strictly below the total: 207360 samples give one chunk, and one more sample
  // gives a second. Empty audio still yields the start 0.
  for (const auto& [total, expected] : std::vector<std::pair<std::size_t, std::vector<std::int64_t>>>{
           {0, {0}}, {207360, {0}}, {207361, {0, 207360}}, {500000, {0, 207360, 414720}}}) {
    const ArrayAudioSampleSource source(constant(total, 0.25f));
    const ChunkProcessor processor = processorOver(source);
    const Starts regular = processor.regularChunkStarts(207360);
    EXPECT_EQ(startsOf(regular), expected) << total;
    EXPECT_TRUE(
        std::none_of(regular.begin(), regular.end(), [](const auto& d) { return d.useWarmupPrefix; }));
    // At a constant level no place is quieter than another, so the aligned search has to return
    // the plain grid.
    EXPECT_EQ(startsOf(processor.silenceAlignedChunkStarts(239360, 207360, false)), expected) << total;
  }
}

TEST(ChunkProcessorLayoutTest, StartsMoveIntoNearbyPauses) {
  const std::vector<float> steady = constant(500000, 0.25f);
  std::vector<float> paused = steady;
  fill(paused, 196000, 204000, 0.0f);  // 2 s before the nominal start 207360
  // Within ±6 frames, a dip not quiet enough for the wide search (16 % of the median).
  std::vector<float> nearDip = steady;
  // The dip is centred on 211200, frame 165, three frames after the nominal frame 162. Its energy
  // is 0.1² = 0.01 against 0.0625 around it.
  fill(nearDip, 209920, 212480, 0.1f);
  std::vector<float> farDip = steady;
  // Five frames later the same dip is centred on frame 170, eight past the nominal one and outside
  // the near search.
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
    // A moved start does not shift the later ones: after 198400 the third is still 2 × 207360 =
    // 414720, not 198400 + 207360 = 405760.
    EXPECT_EQ(startsOf(processorOver(source).silenceAlignedChunkStarts(239360, 207360, false)), c.expected)
        << c.name;
  }

  // Equal energies pick the earliest frame: two separate pauses, the earlier one wins.
  std::vector<float> twoPauses = steady;
  fill(twoPauses, 190720, 193280, 0.0f);  // frame 150
  // This pause is nearer to the nominal frame 162, nine frames against twelve, so the expected
  // 192000 shows that order decides a tie, not distance.
  fill(twoPauses, 217600, 220160, 0.0f);  // frame 171
  const ArrayAudioSampleSource source(twoPauses);
  EXPECT_EQ(startsOf(processorOver(source).silenceAlignedChunkStarts(239360, 207360, false)),
            (std::vector<std::int64_t>{0, 192000, 414720}));
}

TEST(ChunkProcessorLayoutTest, WarmupPrefixIsAskedForWhenSoundFollowsThePause) {
  // A two-frame pause at frame 150 with sound right after it, and sound at the nominal start
  // and where the chunk would end: the pause is dropped for the grid start.
  std::vector<float> shortPause = constant(500000, 0.25f);
  fill(shortPause, 190720, 193280, 0.0f);
  // The same pause followed by 0.2 s of quiet needs no warm-up and stays.
  std::vector<float> longPause = shortPause;
  // Quiet now lasts until 196480. The start stays at 192000 because frame 150 is still the
  // earliest whose window is all zeros.
  fill(longPause, 190720, 196480, 0.0f);
  struct Case {
    const char* name;
    const std::vector<float>& samples;
    bool canUseWarmupPrefix;
    ChunkProcessor::ChunkStartDecision second;
  };
  // The whole decision is compared: even where warm-up is allowed, the second start carries no
  // prefix, since falling back to the grid removes the need for it.
  const Case cases[] = {
      {"sound after the pause", shortPause, true, {207360, false}},
      {"sound after the pause, no warm-up allowed", shortPause, false, {192000, false}},
      {"quiet after the pause", longPause, true, {192000, false}},
  };
  for (const Case& c : cases) {
    const ArrayAudioSampleSource source(c.samples);
    const Starts starts =
        processorOver(source).silenceAlignedChunkStarts(239360, 207360, c.canUseWarmupPrefix);
    // Stops the test here if the list is too short, as the next line would read past its end.
    ASSERT_GE(starts.size(), 2u) << c.name;
    EXPECT_EQ(starts[1], c.second) << c.name;
  }

  const ArrayAudioSampleSource source(shortPause);
  const ChunkProcessor processor = processorOver(source);
  EXPECT_TRUE(processor.shouldUseWarmupPrefix(192000)) << "sound 0.08 s after the start";
  // The temporary source lives only until the end of this statement, so the query has to be made
  // inside it.
  EXPECT_FALSE(
      ChunkProcessor(ArrayAudioSampleSource(longPause), 500000, AppLogger("ChunkProcessor"), 2.0, 1280, 0)
          .shouldUseWarmupPrefix(192000));
  EXPECT_TRUE(processor.shouldUseWarmupPrefix(500000 - 100)) << "the audio ends first";
  EXPECT_FLOAT_EQ(processor.boundaryEnergyScore(192000, 1280), 0.0f);
  // The mean is taken over the samples that exist: 0 to 1280 at 0.25² gives 0.0625, while dividing
  // by the full 2560 would give half that.
  EXPECT_FLOAT_EQ(processor.boundaryEnergyScore(0, 1280), 0.0625f) << "clipped to the audio";
  // The window from −6280 to −3720 holds no samples, and its score of 0 equals that of true
  // silence.
  EXPECT_FLOAT_EQ(processor.boundaryEnergyScore(-5000, 1280), 0.0f) << "empty window";
}

TEST(ChunkProcessorLayoutTest, AFailingReadFailsTheWholeSearch) {
  const testing::FailingSource source(constant(500000, 0.25f), 300000);
  const ChunkProcessor processor = processorOver(source);
  // Read errors must reach the caller as exceptions, not as a shorter speech end or a partly
  // aligned list. The regular starts still come out complete over the same source.
  EXPECT_THROW(processor.speechEndSamples(), std::runtime_error);
  EXPECT_THROW(processor.silenceAlignedChunkStarts(239360, 207360, false), std::runtime_error);
  EXPECT_EQ(startsOf(processor.regularChunkStarts(207360)), (std::vector<std::int64_t>{0, 207360, 414720}));
}

}  // namespace
}  // namespace rivulet
