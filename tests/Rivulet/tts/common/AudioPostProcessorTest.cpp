/*
 * Checks the audio filters against theory and at their edges. The first test drives each filter
 * with steady sines, measures the gain and compares it with the transfer function computed from
 * the same cutoff, or with the shelf's decibel value. The second pins exact sample values for very
 * short and constant buffers, which reveal the state each filter starts from, and compares the
 * whole chain with the rumble filter alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <numbers>
#include <span>
#include <vector>

#include "Rivulet/tts/common/AudioPostProcessor.hpp"

namespace rivulet {
namespace {

constexpr float kRate = 48000.0f;

// The gain of `filter` on a steady sine of `hz`: output over input amplitude, measured on
// the second half of one second, after the filter has settled.
double measuredGain(double hz, const std::function<void(std::span<float>)>& filter) {
  std::vector<float> samples(static_cast<std::size_t>(kRate));
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<float>(std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate));
  filter(samples);
  double energy = 0;
  const std::size_t from = samples.size() / 2;
  for (std::size_t i = from; i < samples.size(); ++i) energy += double(samples[i]) * samples[i];
  // The mean square of a sine of amplitude A is A²/2, so doubling it before the root gives A. The
  // input has amplitude 1, so A is the gain itself.
  return std::sqrt(2.0 * energy / static_cast<double>(samples.size() - from));
}

// |H(e^jw)| of b(z)/a(z) with coefficients in powers of z^-1.
double responseOf(const std::vector<double>& b, const std::vector<double>& a, double hz) {
  // The negative angle makes this z^-1, so multiplying power by it moves on one coefficient per
  // step.
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * hz / kRate);
  std::complex<double> numerator = 0, denominator = 0, power = 1;
  for (std::size_t k = 0; k < std::max(b.size(), a.size()); ++k, power *= z) {
    if (k < b.size()) numerator += b[k] * power;
    if (k < a.size()) denominator += a[k] * power;
  }
  return std::abs(numerator / denominator);
}

TEST(AudioPostProcessorTest, FiltersHaveTheirFirstAndSecondOrderResponses) {
  const double twoPi = 6.283185;
  const double rcHigh = 1.0 / (twoPi * 80.0), dt = 1.0 / kRate;
  // At 80 Hz and 48 kHz this is about 0.9896; alphaLow below comes to about 0.567.
  const double alphaHigh = rcHigh / (rcHigh + dt);
  const double rcLow = 1.0 / (twoPi * 10000.0);
  const double alphaLow = dt / (dt + rcLow);
  const auto rumble = [](std::span<float> s) { AudioPostProcessor::removeRumble(s, kRate, 80.0f); };
  const auto smooth = [](std::span<float> s) {
    AudioPostProcessor::smoothHighFrequencies(s, kRate, 10000.0f);
  };
  for (const double hz : {20.0, 80.0, 1000.0, 12000.0}) {
    // The coefficients are those of y[n] = a(y[n-1] + x[n] - x[n-1]); the low-pass below is y[n] =
    // y[n-1] + a(x[n] - y[n-1]).
    EXPECT_NEAR(measuredGain(hz, rumble), responseOf({alphaHigh, -alphaHigh}, {1.0, -alphaHigh}, hz), 0.01)
        << hz;
    EXPECT_NEAR(measuredGain(hz, smooth), responseOf({alphaLow}, {1.0, -(1.0 - alphaLow)}, hz), 0.01) << hz;
  }
  EXPECT_LT(measuredGain(20.0, rumble), 0.3);  // rumble goes
  EXPECT_NEAR(measuredGain(80.0, rumble), std::sqrt(0.5), 0.02);
  EXPECT_GT(measuredGain(1000.0, rumble), 0.99);  // speech stays

  // The de-esser is a shelf: the band well above 6 kHz lowered by the full amount, the
  // band well below untouched.
  const auto deEss = [](std::span<float> s) { AudioPostProcessor::deEss(s, kRate, 6000.0f, -12.0f); };
  EXPECT_NEAR(measuredGain(300.0, deEss), 1.0, 0.02);
  // -12 dB is a factor of 10^-0.6, about 0.251.
  EXPECT_NEAR(measuredGain(20000.0, deEss), std::pow(10.0, -12.0 / 20.0), 0.03);
  const auto unchanged = [](std::span<float> s) { AudioPostProcessor::deEss(s, kRate, 6000.0f, 0.0f); };
  EXPECT_NEAR(measuredGain(9000.0, unchanged), 1.0, 1e-3);
}

TEST(AudioPostProcessorTest, ShortBuffersAndConstantsFollowTheFiltersStartingStates) {
  std::vector<float> empty;
  std::vector<float> one = {0.5f};
  for (auto* buffer : {&empty, &one}) {
    const auto before = *buffer;
    // Even with de-essing and smoothing both on, a buffer of zero or one sample must come back
    // unchanged.
    AudioPostProcessor::applyTtsPostProcessing(*buffer, kRate, -6.0f, true);
    EXPECT_EQ(*buffer, before);
  }
  std::vector<float> two = {0.5f, 0.5f};
  AudioPostProcessor::deEss(two, kRate, 6000.0f, -6.0f);
  EXPECT_EQ(two, (std::vector<float>{0.5f, 0.5f}));
  AudioPostProcessor::removeRumble(two, kRate, 80.0f);
  // The first sample is kept, yet the second is exactly 0: the filter's previous output starts at
  // zero. Had it started at the kept 0.5, the second sample would be about 0.495.
  EXPECT_EQ(two, (std::vector<float>{0.5f, 0.0f}));

  std::vector<float> constant(100, 0.25f);
  AudioPostProcessor::smoothHighFrequencies(constant, kRate, 10000.0f);
  // The smoother starts at the first sample, so a constant shows no ramp. Starting from zero would
  // make the first value about 0.142.
  for (const float value : constant) EXPECT_FLOAT_EQ(value, 0.25f);
  AudioPostProcessor::removeRumble(constant, kRate, 80.0f);
  EXPECT_FLOAT_EQ(constant[0], 0.25f);
  for (std::size_t i = 1; i < constant.size(); ++i) EXPECT_EQ(constant[i], 0.0f);

  // With no de-essing and no smoothing the chain is the rumble filter alone.
  std::vector<float> chained = {0.1f, -0.4f, 0.9f, 0.3f, -0.2f};
  auto rumbleOnly = chained;
  AudioPostProcessor::applyTtsPostProcessing(chained, kRate, 0.0f, false);
  AudioPostProcessor::removeRumble(rumbleOnly, kRate, 80.0f);
  EXPECT_EQ(chained, rumbleOnly);
  // A NaN de-ess amount must act like none. Both buffers carry on from the equal results above,
  // and since NaN never equals itself, the comparison would also fail if one reached the samples.
  AudioPostProcessor::applyTtsPostProcessing(chained, kRate, std::nanf(""), false);
  AudioPostProcessor::removeRumble(rumbleOnly, kRate, 80.0f);
  EXPECT_EQ(chained, rumbleOnly);
}

}  // namespace
}  // namespace rivulet
