/*
 * Checks energy-based voice detection and the chunker that cuts long audio at silences. Detection
 * gives one verdict per 0.1 s frame, and the chunker has to turn long audio into pieces no longer
 * than the given maximum. Test audio is made by spans() from tone and silence, so the expected
 * cuts follow from the span lengths.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/vad/VADAudioChunker.hpp"

namespace susurra {
namespace {

// Tone (amplitude 0.5) and silence spans, in seconds at 16 kHz.
std::vector<float> spans(std::initializer_list<std::pair<bool, double>> parts) {
  // Each tone span restarts its sine at phase 0. Lengths are cut to whole samples.
  std::vector<float> samples;
  for (auto [tone, seconds] : parts) {
    for (int i = 0; i < static_cast<int>(seconds * 16000); ++i) {
      samples.push_back(tone ? 0.5f * std::sin(2 * M_PI * 440 * i / 16000.0) : 0.0f);
    }
  }
  return samples;
}

TEST(EnergyVADTest, VerdictsRangesAndLongestSilence) {
  EnergyVAD vad;
  auto audio = spans({{true, 0.2}, {false, 0.3}, {true, 0.1}, {false, 0.05}});
  // The spans cover 2, 3, 1 and half a frame; the 800 samples left at the end still get a verdict
  // of their own.
  EXPECT_EQ(vad.voiceActivity(audio), (std::vector<bool>{true, true, false, false, false, true, false}));
  EXPECT_EQ(vad.calculateActiveChunks(audio),
            (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 3200}, {8000, 9600}}));
  using Run = std::optional<std::pair<std::int64_t, std::int64_t>>;
  // Both silent runs are two frames long, and the earlier one wins. The end index is exclusive.
  // Input without silence, or without frames, has no run at all.
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({true, false, false, true, false, false}),
            (Run{{1, 3}}));
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({true, true}), Run{});
  EXPECT_EQ(VoiceActivityDetector::findLongestSilence({}), Run{});
  EXPECT_FLOAT_EQ(vad.voiceActivityIndexToSeconds(15), 1.5f);
}

TEST(VADAudioChunkerTest, CutsInSilencesAndKeepsTheTail) {
  // 20 s tone, 2 s silence, 20 s tone, 0.5 s tail: the cut lands in the middle of the
  // silence and the short tail still forms a chunk.
  auto audio = spans({{true, 20}, {false, 2}, {true, 20}, {true, 0.5}});
  VADAudioChunker chunker;
  auto chunks = chunker.chunkAll(audio, 480000);
  ASSERT_GE(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].seekOffsetIndex, 0);
  // The silence lies between 20 s and 22 s, inside the first 30 s window, so the cut is expected
  // at 21 s. One frame of tolerance allows for frame boundaries.
  EXPECT_NEAR(chunks[1].seekOffsetIndex, 21 * 16000, 1600);
  // Each chunk has to start where the previous one ended, and the sum has to reach the full
  // length, so no sample is lost or transcribed twice.
  std::int64_t next = 0;
  for (const auto& chunk : chunks) {
    EXPECT_EQ(chunk.seekOffsetIndex, next);
    EXPECT_LE(static_cast<std::int64_t>(chunk.audioSamples.size()), 480000);
    next += static_cast<std::int64_t>(chunk.audioSamples.size());
  }
  EXPECT_EQ(next, static_cast<std::int64_t>(audio.size()));
}

TEST(VADAudioChunkerTest, ShortInputIsOneChunkAndToneWithoutSilenceCutsAtTheWindow) {
  VADAudioChunker chunker;
  auto shortAudio = spans({{true, 1}});
  ASSERT_EQ(chunker.chunkAll(shortAudio, 480000).size(), 1u);
  // With no silence to cut at, 61 s split into 30 s, 30 s and a remaining 1 s.
  auto tone = spans({{true, 61}});
  auto chunks = chunker.chunkAll(tone, 480000);
  ASSERT_EQ(chunks.size(), 3u);
  EXPECT_EQ(chunks[1].seekOffsetIndex, 480000);
  EXPECT_EQ(chunks[2].audioSamples.size(), 16000u);  // the last second is kept
}

TEST(VADAudioChunkerTest, ClipsOutsideTheAudioAreClampedBeforeUse) {
  VADAudioChunker chunker;
  auto audio = spans({{true, 40}});
  DecodingOptions options;
  // The audio ends at 40 s, so the clip shrinks to 35 s to 40 s; its unclamped end would be sample
  // 1600000 of just 640000.
  options.clipTimestamps = {35.0f, 100.0f};
  auto chunks = chunker.chunkAll(audio, 480000, options);
  ASSERT_EQ(chunks.size(), 1u);
  EXPECT_EQ(chunks[0].seekOffsetIndex, 35 * 16000);
  EXPECT_EQ(chunks[0].audioSamples.size(), 5u * 16000u);
}

}  // namespace
}  // namespace susurra
