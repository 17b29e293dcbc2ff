/*
 * Exercises the mel extractor from its window and filter bank up to whole spectrograms. Most tests
 * share one extractor with the encoder's settings, feed it generated tones, and compare frame
 * counts and values with figures worked out by hand from a hop of 160 samples at 16 kHz. Filter
 * bank and padding are static functions and are tested without an extractor. Settings that cannot
 * work must fail in the constructor.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "Rivulet/asr/cohere/CohereAsrError.hpp"
#include "Rivulet/asr/cohere/CohereMelSpectrogram.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace rivulet {
namespace {

// Built on first use and then shared; it is const, so no test can change the settings another one
// relies on.
const CohereMelSpectrogram& encoderMel() {
  static const CohereMelSpectrogram mel(CohereMelSpectrogram::encoderConfig());
  return mel;
}

TEST(CohereMelSpectrogramTest, WindowSitsCentredInTheNextPowerOfTwo) {
  const auto& mel = encoderMel();
  EXPECT_EQ(mel.nFFT(), 512);
  // The 400-sample window is centred in 512 slots, which leaves (512 - 400) / 2 = 56 zeros on each
  // side.
  const auto& window = mel.paddedWindow();
  ASSERT_EQ(window.size(), 512u);
  EXPECT_TRUE(std::all_of(window.begin(), window.begin() + 57, [](float w) { return w == 0.0f; }))
      << "56 zeros, then the window's own first value 0";
  EXPECT_TRUE(std::all_of(window.end() - 56, window.end(), [](float w) { return w == 0.0f; }));
  EXPECT_GT(window[57], 0.0f);
  // The exact peak of a symmetric 400-point window lies between samples 199 and 200, so sample 200
  // is about 0.00002 short of 1, well inside the tolerance.
  EXPECT_NEAR(window[56 + 200], 1.0f, 1e-4f) << "symmetric Hann: peak in the middle of 400 samples";

  CohereMelSpectrogram::Config config = CohereMelSpectrogram::encoderConfig();
  // A length that is already a power of two is kept; one sample more doubles the FFT size.
  config.winLength = 512;
  EXPECT_EQ(CohereMelSpectrogram(config).nFFT(), 512);
  config.winLength = 513;
  EXPECT_EQ(CohereMelSpectrogram(config).nFFT(), 1024);
}

TEST(CohereMelSpectrogramTest, FramesCountTheHopsAndOnlyValidFramesCarryValues) {
  // Valid frames are samples / 160 rounded down, and the output has one frame more. For example,
  // 319 samples give 1 valid frame out of 2, and 560000 give 3500 out of 3501.
  const struct {
    std::size_t samples;
    int frames;
    int valid;
  } cases[] = {{0, 1, 0}, {159, 1, 0}, {160, 2, 1}, {319, 2, 1}, {1600, 11, 10}, {560000, 3501, 3500}};
  for (const auto& c : cases) {
    const auto audio = testing_support::tone(440, 16000, c.samples);
    const auto output = encoderMel().compute(audio);
    ASSERT_EQ(output.mel.size(), 128u);
    ASSERT_EQ(output.mel[0].size(), static_cast<std::size_t>(c.frames)) << c.samples;
    EXPECT_EQ(output.validFrames, c.valid) << c.samples;
    EXPECT_EQ(encoderMel().validFrameCount(static_cast<long long>(c.samples)), c.valid);
    // The frames past the valid count must be exactly zero in every bin, not merely small.
    for (const auto& row : output.mel)
      for (int t = c.valid; t < c.frames; ++t)
        ASSERT_EQ(row[t], 0.0f) << "frame " << t << " of " << c.samples;
  }
  // A negative sample count is clamped to 0 rather than giving a negative frame count.
  EXPECT_EQ(encoderMel().validFrameCount(-5), 0);
}

TEST(CohereMelSpectrogramTest, ValidFramesAreNormalisedPerBinUnlessThereIsOnlyOne) {
  // One second gives 100 valid frames and a zero frame after them, so the sums below stop at 100;
  // the extra frame would shift both mean and deviation.
  const auto tone = testing_support::tone(1000, 16000, 16000, 0.3f);
  const auto output = encoderMel().compute(tone);
  for (const int bin : {0, 40, 127}) {
    const auto& row = output.mel[bin];
    const float mean = std::accumulate(row.begin(), row.begin() + 100, 0.0f) / 100.0f;
    // The squares are divided by 99, not 100, because the deviation is the sample deviation over n
    // - 1.
    float squares = 0.0f;
    for (int t = 0; t < 100; ++t) squares += (row[t] - mean) * (row[t] - mean);
    EXPECT_NEAR(mean, 0.0f, 1e-3f) << bin;
    // A steady tone varies little from frame to frame, so the epsilon holds the deviation
    // just below 1 only in bins that barely change; everywhere it stays at most 1.
    EXPECT_LE(std::sqrt(squares / 99.0f), 1.0f + 1e-3f) << bin;
  }

  // One valid frame keeps its raw log-mel value: a 1 kHz tone is loudest in the bin whose
  // filter is centred nearest 1 kHz.
  const auto one = encoderMel().compute(std::vector<float>(tone.begin(), tone.begin() + 200));
  // 200 samples hold one full hop. Subtracting the mean of a single frame would turn every bin
  // into 0, and no loudest bin could be found.
  ASSERT_EQ(one.validFrames, 1);
  int loudest = 0;
  for (int bin = 1; bin < 128; ++bin)
    if (one.mel[bin][0] > one.mel[loudest][0]) loudest = bin;
  // The mel bin is turned back into a frequency through its filter's peak. FFT bins are 16000 /
  // 512 = 31.25 Hz apart, so 1 kHz is bin 32 and the tolerance of 70 Hz admits bins 30 to 34.
  const auto& filter = encoderMel().melFilter()[loudest];
  const auto peakBin = std::max_element(filter.begin(), filter.end()) - filter.begin();
  EXPECT_NEAR(static_cast<double>(peakBin) * 16000.0 / 512.0, 1000.0, 70.0);
  EXPECT_LT(one.mel[0][0], 0.0f) << "the DC bin of a tone is nearly silent: a log well below 0";
}

TEST(CohereMelSpectrogramTest, FilterBankTrianglesHaveUnitArea) {
  const auto filter = CohereMelSpectrogram::slaneyFilterBank(16000, 512, 128, 0.0f, 8000.0f);
  ASSERT_EQ(filter.size(), 128u);
  // A real FFT of 512 points has 512 / 2 + 1 = 257 bins, from 0 Hz to 8 kHz inclusive.
  ASSERT_EQ(filter[0].size(), 257u);
  // Wide triangles are sampled finely enough for their area to show.
  for (const int bin : {80, 100, 127}) {
    // The sum of the weights times the bin spacing of 31.25 Hz approximates the area under the
    // triangle.
    const float area = std::accumulate(filter[bin].begin(), filter[bin].end(), 0.0f) * 16000.0f / 512.0f;
    EXPECT_NEAR(area, 1.0f, 0.05f) << bin;
  }
  EXPECT_NEAR(filter[127][256], 0.0f, 1e-6f) << "the last filter ends at 8 kHz";
}

TEST(CohereMelSpectrogramTest, PadOrTruncateFixesTheFrameCount) {
  const auto mel = [](int rows, int frames) {
    return std::vector<std::vector<float>>(rows, std::vector<float>(frames, 1.0f));
  };
  auto [cut, cutLength] = CohereMelSpectrogram::padOrTruncate(mel(2, 3501), 3500, 3500);
  EXPECT_EQ(cut[1].size(), 3500u);
  EXPECT_EQ(cutLength, 3500);
  // Padding starts after the frames that were passed in, not after the valid length: frame 999
  // keeps its 1 although only 999 frames count as valid.
  auto [grown, grownLength] = CohereMelSpectrogram::padOrTruncate(mel(2, 1000), 999, 3500);
  EXPECT_EQ(grown[1].size(), 3500u);
  EXPECT_EQ(grown[1][999], 1.0f);
  EXPECT_EQ(grown[1][1000], 0.0f);
  EXPECT_EQ(grownLength, 999);
  // Without rows there is nothing to pad, so the length comes back as 0 whatever was passed.
  auto [empty, emptyLength] = CohereMelSpectrogram::padOrTruncate({}, 5, 3500);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(emptyLength, 0);
  EXPECT_THROW(CohereMelSpectrogram::padOrTruncate(mel(1, 4), 4, -1), CohereAsrError);
}

TEST(CohereMelSpectrogramTest, ConfigurationsItCannotRunWithAreRefused) {
  // The unary plus turns each lambda into a plain function pointer; without it the four would have
  // different types and could not share one initializer list.
  for (const auto change : {+[](CohereMelSpectrogram::Config& c) { c.hopLength = 0; },
                            +[](CohereMelSpectrogram::Config& c) { c.winLength = 1; },
                            +[](CohereMelSpectrogram::Config& c) { c.nMels = 0; },
                            +[](CohereMelSpectrogram::Config& c) { c.sampleRate = -1; }}) {
    auto config = CohereMelSpectrogram::encoderConfig();
    change(config);
    try {
      CohereMelSpectrogram mel(config);
      ADD_FAILURE() << "accepted";
    } catch (const CohereAsrError& error) {
      EXPECT_EQ(error.kind(), CohereAsrError::Kind::invalidInput);
    }
  }
}

}  // namespace
}  // namespace rivulet
