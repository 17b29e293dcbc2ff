// Appending frames of one buffer to another, as resampling joins its pieces.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "Susurra/core/PcmBufferAppend.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace susurra {
namespace {

using platform::AudioFormat;
using platform::PcmBuffer;

// Each sample's value is its own frame number, so a value found in a target tells which source
// frame it came from.
PcmBuffer ramp(std::size_t frames, double rate = 16000) {
  std::vector<float> samples(frames);
  std::iota(samples.begin(), samples.end(), 0.0f);
  return PcmBuffer::monoFloat(samples, rate);
}

// Copies only the frames in use, not the whole capacity, so a target with room for 400 frames can
// equal a source of 160.
std::vector<float> contents(const PcmBuffer& buffer) {
  const auto samples = buffer.floatSamples();
  return {samples.begin(), samples.end()};
}

TEST(PcmBufferAppendTest, AppendsWhatFitsAndRefusesWhatCannotBeDone) {
  const PcmBuffer source = ramp(160);

  PcmBuffer whole(AudioFormat::monoFloat(16000), 400);
  EXPECT_TRUE(appendContents(whole, source, 0, 160));
  EXPECT_EQ(contents(whole), contents(source));
  // From a later frame, after what is there.
  EXPECT_TRUE(appendContents(whole, source, 150, 10));
  // 160 frames plus 10 make 170, and the new ones begin at index 160 with source frame 150.
  ASSERT_EQ(whole.frameLength(), 170u);
  EXPECT_EQ(whole.floatSamples()[160], 150.0f);
  EXPECT_EQ(whole.floatSamples()[169], 159.0f);

  // A target with 100 free frames takes 100 of the 160 asked for.
  PcmBuffer small(AudioFormat::monoFloat(16000), 120);
  // Fills 20 of the 120 frames. The next append then ends at index 119 with source frame 99, and
  // still returns true although it was cut short.
  ASSERT_TRUE(appendContents(small, source, 0, 20));
  EXPECT_TRUE(appendContents(small, source, 0, 160));
  EXPECT_EQ(small.frameLength(), 120u);
  EXPECT_EQ(small.floatSamples()[119], 99.0f);

  // Refusals leave the target as it was.
  struct Refusal {
    const char* why;
    PcmBuffer source;
    std::int64_t start;
    std::uint32_t count;
  };
  // A target that is too small shortens the append, but a source that is too short refuses it: 150
  // + 20 = 170 lies past its 160 frames.
  Refusal refusals[] = {{"one frame past the source", ramp(160), 0, 161},
                        {"a start past the source", ramp(160), 150, 20},
                        {"a negative start", ramp(160), -1, 10},
                        {"another rate", ramp(160, 48000), 0, 10}};
  for (const Refusal& refusal : refusals) {
    PcmBuffer target(AudioFormat::monoFloat(16000), 400);
    // Five frames go in first, so that a refusal which cleared or extended the target would show
    // in its length.
    ASSERT_TRUE(appendContents(target, source, 0, 5));
    EXPECT_FALSE(appendContents(target, refusal.source, refusal.start, refusal.count)) << refusal.why;
    EXPECT_EQ(target.frameLength(), 5u) << refusal.why;
  }
}

TEST(PcmBufferAppendTest, InterleavedBuffersAppendWholeFrames) {
  const AudioFormat stereo{platform::SampleFormat::float32, 16000, 2, true};
  PcmBuffer source(stereo, 4);
  auto samples = source.mutableFloatSamples();
  std::iota(samples.begin(), samples.end(), 0.0f);  // L0 R0 L1 R1 ...
  source.setFrameLength(4);
  PcmBuffer target(stereo, 4);
  // Start and count are in frames, not samples. Frame 1 begins at sample 2, and two stereo frames
  // are the four samples 2 to 5.
  ASSERT_TRUE(appendContents(target, source, 1, 2));
  EXPECT_EQ(contents(target), (std::vector<float>{2, 3, 4, 5}));
}

}  // namespace
}  // namespace susurra
