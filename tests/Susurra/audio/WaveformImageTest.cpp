/*
 * Checks that a waveform image is the raw bytes of its float samples, four bytes to a pixel, and
 * that unusable sizes give an empty result.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/audio/WaveformImage.hpp"

namespace susurra {
namespace {

TEST(WaveformImageTest, ThePixelsAreTheSampleBytesRowAfterRow) {
  // A 4 × 3 picture takes 12 samples, or 48 bytes; the thirteenth is left over.
  std::vector<float> samples(13);
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i) * 0.1f - 0.5f;
  AudioProcessor processor;
  const auto image = processor.createWaveformImage(samples, 4.9, 3.2);  // integer parts: 4 × 3
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 3);
  EXPECT_EQ(image->bytesPerRow, 16u);
  ASSERT_EQ(image->pixels.size(), 48u);
  EXPECT_EQ(std::memcmp(image->pixels.data(), samples.data(), 48), 0);
}

TEST(WaveformImageTest, ASizeItCannotDrawOrTooFewSamplesGiveNoPicture) {
  const std::vector<float> samples(100, 0.5f);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 0.5 is cut to a width of 0, and 11 × 10 needs 110 samples where 100 exist. 10 × 10 uses
  // exactly all of them.
  const double cases[][2] = {{0.5, 4}, {4, 0}, {-3, 4}, {nan, 4}, {4, 1e300}, {11, 10}};
  for (const auto& size : cases) {
    EXPECT_FALSE(WaveformImage::create(samples, size[0], size[1])) << size[0] << " x " << size[1];
  }
  EXPECT_TRUE(WaveformImage::create(samples, 10, 10));
}

}  // namespace
}  // namespace susurra
