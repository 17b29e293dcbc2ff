/*
 * Exercises the PCM buffer's sample views and the two mixing helpers that read them. Samples are
 * written through mutable views that span the full capacity, then setFrameLength declares how many
 * frames are valid, and the const views and the helpers read up to that length. Planar formats
 * have one view per channel, interleaved ones a single view at index 0.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/audio/AudioError.hpp"
#include "platform/audio/ChannelMixer.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace platform {
namespace {

TEST(PcmBufferTest, LayoutFollowsTheFormat) {
  PcmBuffer planar({SampleFormat::float32, 48000, 2, false}, 4);
  EXPECT_EQ(planar.mutableFloatSamples(0).size(), 4u);
  EXPECT_EQ(planar.mutableFloatSamples(1).size(), 4u);
  // A channel index past the last one yields an empty view instead of throwing.
  EXPECT_TRUE(planar.mutableFloatSamples(2).empty());
  EXPECT_TRUE(planar.mutableInt16Samples(0).empty());  // not an int16 buffer
  EXPECT_TRUE(planar.floatSamples(0).empty());         // nothing valid yet
  // The write lands while the valid length is still 0 and becomes readable once the length covers
  // frame 2.
  planar.mutableFloatSamples(1)[2] = 0.25f;
  planar.setFrameLength(3);
  EXPECT_EQ(planar.floatSamples(1).size(), 3u);
  EXPECT_FLOAT_EQ(planar.sample(2, 1), 0.25f);

  PcmBuffer interleaved({SampleFormat::int16, 8000, 3, true}, 5);
  EXPECT_EQ(interleaved.mutableInt16Samples(0).size(), 15u);
  EXPECT_TRUE(interleaved.mutableInt16Samples(1).empty());
  // Frame 1, channel 2 sits at 1 * 3 + 2 = 5, the last of the six samples that two valid frames
  // expose. Reading divides by 32768, so -16384 comes back as -0.5.
  interleaved.mutableInt16Samples(0)[1 * 3 + 2] = -16384;
  interleaved.setFrameLength(2);
  EXPECT_EQ(interleaved.int16Samples(0).size(), 6u);
  EXPECT_FLOAT_EQ(interleaved.sample(1, 2), -0.5f);

  // The capacity is 4 frames, so a length of 5 is refused.
  EXPECT_THROW(planar.setFrameLength(5), std::out_of_range);
}

TEST(PcmBufferTest, RejectsInvalidFormats) {
  for (const AudioFormat& format :
       {AudioFormat{SampleFormat::float32, 0, 1, false}, AudioFormat{SampleFormat::float32, 16000, 0, false},
        AudioFormat{SampleFormat::int16, -1, 2, true}}) {
    EXPECT_THROW(PcmBuffer(format, 1), AudioError) << format.description();
  }
}

TEST(PcmBufferTest, MonoFloatCopiesTheSamples) {
  const std::vector<float> samples{0.1f, -0.2f, 0.3f};
  const PcmBuffer buffer = PcmBuffer::monoFloat(samples, 16000);
  EXPECT_EQ(buffer.format(), AudioFormat::monoFloat(16000));
  EXPECT_EQ(std::vector<float>(buffer.floatSamples().begin(), buffer.floatSamples().end()), samples);
}

TEST(ChannelMixerTest, AveragesEveryLayoutAndSampleFormat) {
  struct Case {
    AudioFormat format;
    std::vector<float> expected;
  };
  // Channel c of frame i holds (i + 1) * (c + 1) / 16 in every case.
  const std::vector<Case> cases{
      {{SampleFormat::float32, 16000, 1, false}, {1 / 16.f, 2 / 16.f, 3 / 16.f}},
      {{SampleFormat::float32, 16000, 2, true}, {1.5f / 16, 3.0f / 16, 4.5f / 16}},
      {{SampleFormat::float32, 16000, 2, false}, {1.5f / 16, 3.0f / 16, 4.5f / 16}},
      {{SampleFormat::int16, 16000, 2, false}, {1.5f / 16, 3.0f / 16, 4.5f / 16}},
      {{SampleFormat::int16, 16000, 4, true}, {2.5f / 16, 5.0f / 16, 7.5f / 16}},
  };
  for (const Case& test : cases) {
    PcmBuffer buffer(test.format, 3);
    for (int c = 0; c < test.format.channelCount; ++c) {
      for (std::size_t i = 0; i < 3; ++i) {
        const float value = static_cast<float>((i + 1) * (c + 1)) / 16;
        // In stereo, channel 1 of frame 2 goes to index 2 * 2 + 1 = 5 of block 0 when interleaved,
        // and to index 2 of block 1 when planar.
        const std::size_t at = test.format.interleaved ? i * test.format.channelCount + c : i;
        const int block = test.format.interleaved ? 0 : c;
        if (test.format.sampleFormat == SampleFormat::float32) {
          buffer.mutableFloatSamples(block)[at] = value;
        } else {
          // Sixteenths times 32768 are whole multiples of 2048, so nothing is lost, and the
          // largest value, 12 / 16, becomes 24576 and fits an int16.
          buffer.mutableInt16Samples(block)[at] = static_cast<std::int16_t>(value * 32768);
        }
      }
    }
    buffer.setFrameLength(3);
    const std::vector<float> mono = mixToMono(buffer);
    ASSERT_EQ(mono.size(), 3u) << test.format.description();
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_FLOAT_EQ(mono[i], test.expected[i]) << test.format.description();

    std::vector<float> interleaved(3 * test.format.channelCount);
    interleaveToFloat(buffer, interleaved);
    // The last element is the last channel of frame 2: with four channels 3 * 4 / 16 = 0.75.
    EXPECT_FLOAT_EQ(interleaved.back(), 3.0f * test.format.channelCount / 16) << test.format.description();
  }
}

}  // namespace
}  // namespace platform
