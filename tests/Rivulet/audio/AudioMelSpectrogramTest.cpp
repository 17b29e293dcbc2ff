/*
 * Checks the log-mel front end against a slow double-precision model that shares none of its code,
 * then pins down frame counts, padding, silence, the filterbank and window tables, and rejected
 * settings. referenceLogMel follows the same path as the code under test: pre-emphasis, framing,
 * windowing, power spectrum, band energies and logarithm. Results come in two flat layouts,
 * band-major from computeFlat and frame-major from computeFlatTransposed, so the index arithmetic
 * differs between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"

namespace rivulet {
namespace {

using Mode = AudioMelSpectrogram::PaddingMode;
using Settings = AudioMelSpectrogram::Settings;

// The front end in double precision with a naive DFT and an independently built
// filterbank: frame-major log-mel values for `frames` frames.
std::vector<double> referenceLogMel(std::span<const float> audio, float lastSample, const Settings& s,
                                    Mode mode, int frames) {
  const double pi = std::numbers::pi;
  const int bins = s.nFFT / 2 + 1;
  // The scale is linear below 1000 Hz and logarithmic above. The halves meet at 1000 × 3 / 200 =
  // 15, and the next 27 mels span a factor of 6.4, so 6400 Hz maps to 42.
  const auto hzToMel = [](double hz) {
    return hz >= 1000 ? 15.0 + std::log(hz / 1000) / (std::log(6.4) / 27) : hz * 3 / 200;
  };
  const auto melToHz = [](double mel) {
    return mel >= 15 ? 1000 * std::exp((mel - 15) * std::log(6.4) / 27) : mel * 200 / 3;
  };
  std::vector<std::vector<double>> filterbank(s.nMels, std::vector<double>(bins, 0.0));
  const double melMax = hzToMel(s.sampleRate / 2.0);
  // The edges are equally spaced in mels and shared by neighbours: band b rises from edge b to
  // edge b + 1 and falls to edge b + 2. The last band ends at half the sample rate.
  for (int b = 0; b < s.nMels; ++b) {
    const double left = melToHz(melMax * b / (s.nMels + 1));
    const double centre = melToHz(melMax * (b + 1) / (s.nMels + 1));
    const double right = melToHz(melMax * (b + 2) / (s.nMels + 1));
    for (int k = 0; k < bins; ++k) {
      const double f = static_cast<double>(s.sampleRate) * k / s.nFFT;
      const double rising = (f - left) / (centre - left);
      const double falling = (right - f) / (right - centre);
      // The smaller of the two slopes is the triangle's height at this bin. It is negative outside
      // the band, where the clamp gives zero.
      filterbank[b][k] = std::max(0.0, std::min(rising, falling)) * 2 / (right - left);
    }
  }
  // Centre mode puts half an FFT of zeros on both sides, so frame i is centred on sample i ×
  // hopLength. Pre-padded input is framed as it stands.
  const int side = mode == Mode::center ? s.nFFT / 2 : 0;
  std::vector<double> signal(audio.size() + 2 * side, 0.0);
  for (std::size_t i = 0; i < audio.size(); ++i) {
    // Pre-emphasis subtracts the raw previous sample, not the filtered one, and lastSample stands
    // in for the one before the buffer. The padding zeros are left unfiltered.
    signal[side + i] = audio[i] - s.preemph * static_cast<double>(i == 0 ? lastSample : audio[i - 1]);
  }
  // A symmetric window divides by winLength - 1 and returns to zero at its last sample; a periodic
  // one divides by winLength and stops one step short of that.
  const int denominator = s.windowPeriodic ? s.winLength : s.winLength - 1;
  // A window shorter than the FFT sits in its middle: 200 samples in 256 leave 28 zeros on each
  // side.
  const int offset = (s.nFFT - s.winLength) / 2;
  std::vector<double> out;
  for (int i = 0; i < frames; ++i) {
    std::vector<double> x(s.nFFT, 0.0);
    for (int j = 0; j < s.winLength; ++j) {
      const std::size_t at = static_cast<std::size_t>(i) * s.hopLength + offset + j;
      if (at < signal.size()) x[offset + j] = signal[at] * 0.5 * (1 - std::cos(2 * pi * j / denominator));
    }
    std::vector<double> power(bins);
    for (int k = 0; k < bins; ++k) {
      double re = 0, im = 0;
      for (int n = 0; n < s.nFFT; ++n) {
        // Reducing k × n modulo nFFT keeps the angle within one turn, where sine and cosine lose
        // less precision.
        const double angle = 2 * pi * static_cast<double>((static_cast<long>(k) * n) % s.nFFT) / s.nFFT;
        re += x[n] * std::cos(angle);
        im -= x[n] * std::sin(angle);
      }
      power[k] = re * re + im * im;
    }
    for (int b = 0; b < s.nMels; ++b) {
      double energy = 0;
      for (int k = 0; k < bins; ++k) energy += filterbank[b][k] * power[k];
      // The modes agree at zero energy, where both give log(logFloor), but differ near the floor:
      // energy equal to logFloor gives log(2 × logFloor) when added and log(logFloor) when
      // clamped.
      out.push_back(s.logFloorMode == AudioMelSpectrogram::LogFloorMode::additive
                        ? std::log(energy + s.logFloor)
                        : std::log(std::max(energy, static_cast<double>(s.logFloor))));
    }
  }
  return out;
}

// The fixed seed makes the signal repeatable, and the noise spreads energy beyond the sine's own
// bands.
std::vector<float> noisyTone(std::size_t samples) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.05f, 0.05f);
  std::vector<float> audio(samples);
  for (std::size_t i = 0; i < samples; ++i) audio[i] = 0.4f * std::sin(0.21f * i) + noise(random);
  return audio;
}

TEST(AudioMelSpectrogramTest, MatchesADoublePrecisionReference) {
  struct Case {
    Settings settings;
    Mode mode;
    float lastSample;
  };
  Settings lsEend{.sampleRate = 8000,
                  .nMels = 23,
                  .nFFT = 256,
                  .hopLength = 80,
                  .winLength = 200,
                  .preemph = 0,
                  .logFloor = 1e-10f,
                  .logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped,
                  .windowPeriodic = true};
  const std::vector<float> audio = noisyTone(6000);
  for (const Case& test :
       {Case{Settings{}, Mode::center, 0.0f}, Case{Settings{.nMels = 80}, Mode::prePadded, 0.3f},
        Case{lsEend, Mode::prePadded, 0.0f}, Case{lsEend, Mode::center, 0.0f}}) {
    AudioMelSpectrogram mel(test.settings);
    const auto result = mel.computeFlatTransposed(audio, test.lastSample, test.mode);
    // The reference is built for whatever melLength came back, so the frame count needs this
    // separate check.
    ASSERT_EQ(result.melLength, mel.frameCount(audio.size(), test.mode));
    const auto reference =
        referenceLogMel(audio, test.lastSample, test.settings, test.mode, result.melLength);
    ASSERT_EQ(result.mel.size(), reference.size());
    for (std::size_t i = 0; i < reference.size(); ++i) {
      // The tolerance is in log units, so it allows a relative energy error of about 0.02 percent.
      ASSERT_NEAR(result.mel[i], reference[i], 2e-4)
          << "value " << i << ", " << test.settings.nMels << " bands";
    }
    // The band-major layout holds the same values.
    if (test.mode == Mode::center) {
      const auto bandMajor = mel.computeFlat(audio);
      const int frames = bandMajor.numFrames;
      // Both indexes address frame 5 of band 3: band × frames + frame on the left, frame × bands +
      // band on the right.
      EXPECT_EQ(bandMajor.mel[3 * frames + 5], result.mel[5 * test.settings.nMels + 3]);
    }
  }
}

TEST(AudioMelSpectrogramTest, CountsAndPadsFrames) {
  const std::vector<float> second = noisyTone(16000);
  AudioMelSpectrogram mel(Settings{});
  // Centred framing gives 16000 / 160 + 1 = 101 frames. Without padding a whole 512-sample FFT
  // must fit, so the count is (16000 - 512) / 160, rounded down, plus 1 = 97.
  EXPECT_EQ(mel.computeFlat(second).melLength, 101);
  EXPECT_EQ(mel.computeFlatTransposed(second, 0, Mode::prePadded).melLength, 97);

  AudioMelSpectrogram padded(Settings{.padTo = 8});
  const auto result = padded.computeFlat(second);
  EXPECT_EQ(result.melLength, 101);
  // numFrames is the stride of the padded array and melLength the count of real frames. The three
  // added frames hold plain zeros, not the log floor.
  ASSERT_EQ(result.numFrames, 104);
  for (int b = 0; b < 128; ++b) {
    for (int i = 101; i < 104; ++i) ASSERT_EQ(result.mel[b * 104 + i], 0.0f) << b << ", " << i;
    ASSERT_NE(result.mel[b * 104 + 100], 0.0f);
  }

  // An expected count beyond the input yields floor frames; a smaller one truncates.
  const float floorValue = std::log(5.9604645e-08f);
  // 1600 samples yield 11 centred frames by themselves. Frame 19 covers samples 2840 to 3239,
  // wholly past the input.
  const auto longer = mel.computeFlatTransposed(std::span(second).first(1600), 0, Mode::center, 20);
  EXPECT_EQ(longer.melLength, 20);
  EXPECT_FLOAT_EQ(longer.mel[19 * 128 + 64], floorValue);
  const auto shorter = mel.computeFlatTransposed(second, 0, Mode::center, 10);
  EXPECT_EQ(shorter.mel.size(), 10u * 128);
  EXPECT_EQ(shorter.mel[9 * 128 + 7], mel.computeFlatTransposed(second).mel[9 * 128 + 7]);

  // Empty input still gives one zero frame to hold on to, so melLength and not the array size
  // tells that there is no audio.
  const auto empty = mel.computeFlat({});
  EXPECT_EQ(empty.mel, std::vector<float>(128, 0.0f));
  EXPECT_EQ(empty.melLength, 0);
  EXPECT_EQ(empty.numFrames, 1);
  EXPECT_EQ(mel.computeFlatTransposed(std::span(second).first(100), 0, Mode::prePadded).melLength, 0);
}

TEST(AudioMelSpectrogramTest, SilenceGivesTheLogFloorAndTheFirstFrameSeesThePreviousSample) {
  const std::vector<float> silence(3200, 0.0f);
  AudioMelSpectrogram additive(Settings{});
  for (const float value : additive.computeFlat(silence).mel)
    ASSERT_FLOAT_EQ(value, std::log(5.9604645e-08f));
  AudioMelSpectrogram clamped(
      Settings{.logFloor = 1e-10f, .logFloorMode = AudioMelSpectrogram::LogFloorMode::clamped});
  for (const float value : clamped.computeFlat(silence).mel) ASSERT_NEAR(value, -23.025851f, 1e-5f);

  const std::vector<float> audio = noisyTone(1600);
  const auto withoutPrevious = additive.computeFlatTransposed(audio, 0.0f);
  const auto withPrevious = additive.computeFlatTransposed(audio, 0.9f);
  // Frame 0 is centred on the first sample and feels the previous one through pre-emphasis. Frame
  // 8 starts near sample 1080, so it must be identical in both runs.
  EXPECT_NE(withoutPrevious.mel[0 * 128 + 10], withPrevious.mel[0 * 128 + 10]);
  EXPECT_EQ(withoutPrevious.mel[8 * 128 + 10], withPrevious.mel[8 * 128 + 10]);
}

TEST(AudioMelSpectrogramTest, BuildsTheSlaneyFilterbankAndHannWindow) {
  AudioMelSpectrogram mel(Settings{});
  const auto& filterbank = mel.getFilterbank();
  ASSERT_EQ(filterbank.size(), 128u);
  ASSERT_EQ(filterbank[0].size(), 257u);
  EXPECT_EQ(filterbank[0][0], 0.0f);  // the first band starts at 0 Hz
  EXPECT_GT(filterbank[0][1], 0.0f);
  EXPECT_GT(filterbank[127][255], 0.0f);
  EXPECT_NEAR(filterbank[127][256], 0.0f, 1e-6f);  // ... and the last ends at the Nyquist frequency
  // Area-normalized triangles (height 2 / (right − left)): the weights of a band that spans
  // many bins add up to one over the bin width of 31.25 Hz.
  for (int b = 90; b < 128; ++b) {
    float area = 0;
    for (const float weight : filterbank[b]) area += weight * 31.25f;
    EXPECT_NEAR(area, 1.0f, 0.05f) << "band " << b;
  }
  const auto& window = mel.getHannWindow();
  ASSERT_EQ(window.size(), 400u);
  EXPECT_EQ(window[0], 0.0f);
  // The tolerance tells the two window kinds apart: a periodic window would end at about 6e-5.
  EXPECT_NEAR(window[399], 0.0f, 1e-6f);  // symmetric
  EXPECT_NEAR(window[200], 0.5f * (1 - std::cos(6.2831855f * 200 / 399)), 1e-6f);

  const auto nested = mel.compute(noisyTone(1200));
  ASSERT_EQ(nested.mel.size(), 1u);
  ASSERT_EQ(nested.mel[0].size(), 128u);
  EXPECT_EQ(nested.melLength, 6);  // (1200 - 400) / 160 + 1
  EXPECT_EQ(nested.mel[0][0].size(), 6u);
  // Input shorter than one window gives an empty outer vector here, not a zero frame as
  // computeFlat does for empty input.
  EXPECT_TRUE(mel.compute(std::vector<float>(10, 0.0f)).mel.empty());
}

TEST(AudioMelSpectrogramTest, RejectsSettingsItCannotRun) {
  for (const Settings& settings :
       {Settings{.nFFT = 511}, Settings{.hopLength = 0}, Settings{.winLength = 600},
        Settings{.sampleRate = 0}, Settings{.nMels = 0}, Settings{.winLength = 0}}) {
    // The braces matter: with parentheses the statement would declare a new variable named
    // settings instead of constructing from the loop's value.
    EXPECT_THROW(AudioMelSpectrogram{settings}, AudioMelSpectrogramError);
  }
}

}  // namespace
}  // namespace rivulet
