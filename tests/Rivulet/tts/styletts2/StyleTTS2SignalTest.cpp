// The reference mel, the seeded noise, the noise schedule and the model-array helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2DiffusionSchedule.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MelExtractor.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MultiArray.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2NoiseSource.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Built once, on the first call, and shared by the tests below, so the filter bank is not computed
// anew in each of them.
const StyleTTS2MelExtractor& engineExtractor() {
  static const StyleTTS2MelExtractor extractor(StyleTTS2MelExtractor::Settings{});
  return extractor;
}

TEST(StyleTTS2MelExtractorTest, FrameCountFollowsTheHopFromHalfATransformOfPadding) {
  struct Row {
    int samples;
    int frames;
  };
  // The count is samples / 300 + 1 in whole numbers: 299 gives 1, 300 gives 2 and 24000 gives 81.
  // Empty input still yields one frame.
  const Row rows[] = {{0, 1}, {1, 1}, {299, 1}, {300, 2}, {24000, 81}};
  for (const auto& row : rows) {
    const auto result = engineExtractor().compute(std::vector<float>(row.samples, 0.1f));
    EXPECT_EQ(result.frames, row.frames) << row.samples;
    EXPECT_EQ(result.mel.size(), 80u * row.frames);
  }
}

TEST(StyleTTS2MelExtractorTest, SilenceSitsAtTheNormalizedLogOfEpsilon) {
  const auto result = engineExtractor().compute({});
  // An empty clip is padded with zeros, so its energy is 0 and the small floor keeps the logarithm
  // finite. The result is then shifted by 4 and divided by 4: (-11.5129 + 4) / 4.
  const float expected = (std::log(0.00001f) + 4.0f) / 4.0f;  // about -1.87823
  for (const float value : result.mel) EXPECT_NEAR(value, expected, 1e-5);
}

TEST(StyleTTS2MelExtractorTest, ATonesEnergyLandsInItsBandAndTheLayoutIsChannelMajor) {
  // A tone on the transform bin where band 20 peaks. The bands are built for 16 kHz while
  // the clip is 24 kHz, so that bin is found from the bank, not from the band's frequency.
  constexpr int kBand = 20;
  const auto& bank = engineExtractor().filterbank();
  int bin = 0;
  // The bank is stored band after band with 1025 bins in each, which is 2048 / 2 + 1.
  for (int k = 0; k < 1025; ++k)
    if (bank[kBand * 1025 + k] > bank[kBand * 1025 + bin]) bin = k;
  const float frequency = static_cast<float>(bin) * 24000.0f / 2048.0f;
  std::vector<float> tone(24000);
  for (int i = 0; i < 24000; ++i) tone[i] = std::sin(2.0f * 3.14159265f * frequency * i / 24000.0f);
  const auto result = engineExtractor().compute(tone);
  // A middle frame, 40 of 81, lies far from the reflected padding at both ends, so it sees just
  // the steady tone.
  const int middle = result.frames / 2;
  int loudest = 0;
  // Values are indexed as band * frames + frame: band 20 in frame 40 is at 20 * 81 + 40 = 1660.
  // With the two axes swapped, the loudest band found here would be wrong.
  for (int band = 0; band < 80; ++band)
    if (result.mel[band * result.frames + middle] > result.mel[loudest * result.frames + middle])
      loudest = band;
  EXPECT_EQ(loudest, kBand);
  EXPECT_GT(result.mel[kBand * result.frames + middle], 1.0f);
  EXPECT_LT(result.mel[70 * result.frames + middle], 0.0f);
}

TEST(StyleTTS2MelExtractorTest, WindowAndPaddingHaveTheirExactShapes) {
  // The 1200-point window sits in the middle of 2048 values, with (2048 - 1200) / 2 = 424 zeros on
  // each side. Its own values therefore run from index 424 to 1623, with the peak at 1024.
  const auto window = StyleTTS2MelExtractor::hannWindowPadded(1200, 2048);
  EXPECT_EQ(window.size(), 2048u);
  EXPECT_EQ(window[423], 0.0f);
  EXPECT_EQ(window[424], 0.0f);  // periodic window: its first value is 0
  EXPECT_NEAR(window[424 + 600], 1.0f, 1e-6);
  EXPECT_GT(window[1623], 0.0f);
  EXPECT_EQ(window[1624], 0.0f);

  // The edge value is not repeated: 1, 2, 3, 4 continues as 3, 2. When the padding is longer than
  // the input can mirror, the position stops at the far end, so {1, 2} padded by 3 gets 2, 2, 2 in
  // front and 1, 1, 1 behind. Empty input becomes zeros.
  EXPECT_EQ(StyleTTS2MelExtractor::reflectPad({1, 2, 3, 4}, 2), (std::vector<float>{3, 2, 1, 2, 3, 4, 3, 2}));
  EXPECT_EQ(StyleTTS2MelExtractor::reflectPad({1, 2}, 3), (std::vector<float>{2, 2, 2, 1, 2, 1, 1, 1}));
  EXPECT_EQ(StyleTTS2MelExtractor::reflectPad({5}, 2), (std::vector<float>{5, 5, 5, 5, 5}));
  EXPECT_EQ(StyleTTS2MelExtractor::reflectPad({}, 2), (std::vector<float>{0, 0, 0, 0}));
}

TEST(StyleTTS2NoiseSourceTest, ASeedAlwaysGivesTheSameSequenceAndZeroMeansTheDefaultSeed) {
  StyleTTS2NoiseSource zero(0), fixed(StyleTTS2NoiseSource::defaultSeed), other(1);
  const auto a = zero.nextGaussianArray(1280);
  EXPECT_EQ(a, fixed.nextGaussianArray(1280));
  EXPECT_NE(a, other.nextGaussianArray(1280));

  // Drawn in groups or one at a time, the sequence is the same.
  StyleTTS2NoiseSource grouped(42), single(42);
  std::vector<float> groups;
  for (int i = 0; i < 5; ++i) {
    const auto part = grouped.nextGaussianArray(256);
    groups.insert(groups.end(), part.begin(), part.end());
  }
  // The synthesizer draws two arrays from one source, so the values must depend on their position
  // in the sequence and not on how the draws are grouped.
  for (const float value : groups) EXPECT_EQ(value, single.nextGaussian());
  EXPECT_TRUE(grouped.nextGaussianArray(0).empty());

  double mean = 0, square = 0;
  for (const float value : a) {
    mean += value;
    square += value * value;
  }
  // With 1280 values the mean strays by about 0.03 and the mean square by about 0.04, so both
  // limits leave wide room. The seed is fixed, so the outcome does not change from run to run.
  EXPECT_NEAR(mean / a.size(), 0.0, 0.1);
  EXPECT_NEAR(square / a.size(), 1.0, 0.15);
}

TEST(StyleTTS2DiffusionScheduleTest, KarrasLevelsFallFromMaxToMinThenZero) {
  // The levels are evenly spaced in the ninth root: the middle one is the ninth power of the mean
  // of 3.0^(1/9) and 0.0001^(1/9), about 0.7446^9 = 0.07036. Five levels give six entries, because
  // a final 0 is added.
  const auto sigmas = StyleTTS2DiffusionSchedule::karrasSigmas(5, 0.0001, 3.0, 9.0);
  const std::vector<double> expected = {3.0, 0.55791, 0.070362, 0.0047578, 0.0001, 0.0};
  ASSERT_EQ(sigmas.size(), expected.size());
  // The tolerance scales with the expected value, since the levels span more than four orders of
  // magnitude; the tiny constant keeps it above zero for the last entry.
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_NEAR(sigmas[i], expected[i], expected[i] * 1e-4 + 1e-12);
  // A single level leaves no step between maximum and minimum, so it is refused.
  EXPECT_THROW(StyleTTS2DiffusionSchedule::karrasSigmas(1, 0.0001, 3.0, 9.0), std::invalid_argument);
}

TEST(StyleTTS2MultiArrayTest, ExtractionReadsLogicalOrderWhateverTheStridesAndType) {
  // Storage [[1, 2, 3], [4, 5, 6]] viewed transposed: logically [[1, 4], [2, 5], [3, 6]].
  std::vector<float> storage = {1, 2, 3, 4, 5, 6};
  // Strides count elements: [1, 1] is at 1 * 1 + 1 * 3 = 4, which holds 5. Copying the storage
  // straight through would give 1 to 6 in order.
  const MultiArray transposed(storage.data(), {3, 2}, MultiArrayDataType::float32, {1, 3});
  EXPECT_EQ(StyleTTS2MultiArray::extractFloats(transposed), (std::vector<float>{1, 4, 2, 5, 3, 6}));
  // A padded row is skipped, not read as data.
  std::vector<float> padded = {1, 2, -99, 3, 4, -99};
  // Two columns with a row stride of 3: the second row starts at index 3, and indexes 2 and 5 are
  // padding.
  const MultiArray rows(padded.data(), {2, 2}, MultiArrayDataType::float32, {3, 1});
  EXPECT_EQ(StyleTTS2MultiArray::extractFloats(rows), (std::vector<float>{1, 2, 3, 4}));

  // All three values can be held exactly in half precision, so they can be compared for equality
  // after conversion.
  MultiArray half({3}, MultiArrayDataType::float16);
  half.setValue(0, 0.5);
  half.setValue(1, -2.0);
  half.setValue(2, 1024.0);
  EXPECT_EQ(StyleTTS2MultiArray::extractFloats(half), (std::vector<float>{0.5f, -2.0f, 1024.0f}));
  MultiArray integers({2}, MultiArrayDataType::int32);
  integers.setValue(1, 7);
  // Element 0 was not set, so this also relies on a new array starting at zero.
  EXPECT_EQ(StyleTTS2MultiArray::extractFloats(integers), (std::vector<float>{0, 7}));
}

TEST(StyleTTS2MultiArrayTest, MakersFillTheShapeOrRefuseAMismatch) {
  const auto array = StyleTTS2MultiArray::makeFloat32({1, 2, 3, 4, 5, 6}, {1, 2, 3});
  EXPECT_EQ(array.shape(), (std::vector<std::int64_t>{1, 2, 3}));
  // Values fill the shape in row-major order: [0, 1, 2] is at 1 * 3 + 2 = 5, the last of the six.
  EXPECT_EQ(array.value({0, 1, 2}), 6.0);
  // An empty shape has a product of 1, so it takes exactly one value; the same shape with no
  // values is refused below.
  EXPECT_EQ(StyleTTS2MultiArray::makeInt32({9}, {}).value(0), 9.0);
  EXPECT_THROW(StyleTTS2MultiArray::makeFloat32({1, 2, 3}, {1, 2}), StyleTTS2Error);
  EXPECT_THROW(StyleTTS2MultiArray::makeInt32({}, {}), StyleTTS2Error);
}

}  // namespace
}  // namespace rivulet
