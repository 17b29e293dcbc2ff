/*
 * Checks the bytes that AudioWAV::data builds in memory from float samples. The helpers u32, u16
 * and codes read little-endian values back out of the byte vector, so the tests can compare plain
 * numbers. One test walks the 44-byte header field by field; the other looks at the sample codes
 * and at sample rates that must be refused.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Rivulet/audio/AudioWAV.hpp"

namespace rivulet {
namespace {

std::uint32_t u32(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  // The bytes promote to int, so the top one is cast first: 0x80 or more shifted left by 24 does
  // not fit a signed int.
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}
std::uint16_t u16(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::vector<std::int16_t> codes(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::int16_t> out;
  for (std::size_t at = 44; at + 1 < bytes.size(); at += 2)
    out.push_back(static_cast<std::int16_t>(u16(bytes, at)));
  return out;
}

TEST(AudioWAVTest, WritesTheCanonicalHeader) {
  const std::vector<float> samples{0.5f, -0.5f, 0.0f};
  const auto bytes = AudioWAV::data(samples, 24000, false);
  ASSERT_EQ(bytes.size(), 50u);
  EXPECT_EQ(std::memcmp(bytes.data(), "RIFF", 4), 0);
  // The RIFF size leaves out the first 8 bytes: 50 - 8 = 42.
  EXPECT_EQ(u32(bytes, 4), 42u);
  EXPECT_EQ(std::memcmp(bytes.data() + 8, "WAVEfmt ", 8), 0);
  EXPECT_EQ(u32(bytes, 16), 16u);
  EXPECT_EQ(u16(bytes, 20), 1);
  EXPECT_EQ(u16(bytes, 22), 1);
  EXPECT_EQ(u32(bytes, 24), 24000u);
  EXPECT_EQ(u32(bytes, 28), 48000u);
  EXPECT_EQ(u16(bytes, 32), 2);
  EXPECT_EQ(u16(bytes, 34), 16);
  EXPECT_EQ(std::memcmp(bytes.data() + 36, "data", 4), 0);
  EXPECT_EQ(u32(bytes, 40), 6u);
  // Codes are cut toward zero, not rounded: 0.5 × 32767 = 16383.5 gives 16383, and -0.5 gives
  // -16383.
  EXPECT_EQ(codes(bytes), (std::vector<std::int16_t>{16383, -16383, 0}));

  const auto empty = AudioWAV::data({}, 16000, true);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(u32(empty, 4), 36u);
  EXPECT_EQ(u32(empty, 40), 0u);
}

TEST(AudioWAVTest, QuantizesNormalizesAndClips) {
  // Without normalization: clipping at ±1, -32768 never written, NaN as silence.
  const std::vector<float> loud{1.5f, -1.5f, 1.0f, -1.0f, NAN, 0.25f};
  EXPECT_EQ(codes(AudioWAV::data(loud, 16000, false)),
            (std::vector<std::int16_t>{32767, -32767, 32767, -32767, 0, 8191}));
  // With normalization the peak becomes full scale; silence stays silence.
  const std::vector<float> quiet{0.25f, -0.125f, 0.0f};
  EXPECT_EQ(codes(AudioWAV::data(quiet, 16000, true)), (std::vector<std::int16_t>{32767, -16383, 0}));
  const std::vector<float> silent{0.0f, 0.0f};
  EXPECT_EQ(codes(AudioWAV::data(silent, 16000, true)), (std::vector<std::int16_t>{0, 0}));
  const std::vector<float> negativePeak{-0.5f, 0.25f};
  EXPECT_EQ(codes(AudioWAV::data(negativePeak, 16000, true)), (std::vector<std::int16_t>{-32767, 16383}));

  // 3e9 itself fits an unsigned 32-bit field, but at 2 bytes a sample the byte rate would be 6e9,
  // which does not.
  EXPECT_THROW(AudioWAV::data(quiet, 3e9, false), AudioWAVError);
  EXPECT_THROW(AudioWAV::data(quiet, NAN, false), AudioWAVError);
}

}  // namespace
}  // namespace rivulet
