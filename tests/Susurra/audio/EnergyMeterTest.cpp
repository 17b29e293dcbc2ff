#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "Susurra/audio/EnergyMeter.hpp"

namespace susurra {
namespace {

// A buffer of constant magnitude whose level is `decibels` (root mean square 10^(dB/20)).
std::vector<float> level(float decibels, std::size_t count = 1600) {
  const float amplitude = std::pow(10.0f, decibels / 20.0f);
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = (i % 2 == 0) ? amplitude : -amplitude;
  return samples;
}

struct RelativeCase {
  const char* name;
  float signalDb;
  std::optional<float> referenceDb;  // nullopt: no reference
  float expected;
};

TEST(EnergyMeterTest, RelativeEnergyPlacesTheLevelBetweenTheReferenceAndFullScale) {
  const float infinity = std::numeric_limits<float>::infinity();
  const RelativeCase cases[] = {
      {"halfway above the default floor", -30, std::nullopt, 0.5f},
      {"below the default floor", -70, std::nullopt, 0.0f},
      {"full scale", 0, std::nullopt, 1.0f},
      {"louder than full scale", 6, std::nullopt, 1.0f},
      {"ten times the quiet reference", -20, -40, 0.5f},
      {"at the reference", -40, -40, 0.0f},
  };
  for (const auto& c : cases) {
    const std::optional<float> reference =
        c.referenceDb ? std::optional<float>(std::pow(10.0f, *c.referenceDb / 20.0f)) : std::nullopt;
    EXPECT_NEAR(EnergyMeter::calculateRelativeEnergy(level(c.signalDb), reference), c.expected, 1e-4f)
        << c.name;
  }
  // Silence and an infinite reference (the first buffer of a recording) both give 0.
  EXPECT_EQ(EnergyMeter::calculateRelativeEnergy(std::vector<float>(1600, 0.0f), std::nullopt), 0.0f);
  EXPECT_EQ(EnergyMeter::calculateRelativeEnergy(level(-10), infinity), 0.0f);
  // A reference of zero is floored at 1e-8 (−160 dB) instead of dividing by infinity.
  EXPECT_NEAR(EnergyMeter::calculateRelativeEnergy(level(-80), 0.0f), 0.5f, 1e-4f);
}

TEST(EnergyMeterTest, EnergyIsTheRootMeanSquareAndTheMagnitudeRange) {
  const auto levels = EnergyMeter::calculateEnergy(std::vector<float>{0.5f, -1.0f, 0.25f, -0.5f});
  EXPECT_NEAR(levels.avg, std::sqrt((0.25f + 1.0f + 0.0625f + 0.25f) / 4), 1e-6f);
  EXPECT_EQ(levels.max, 1.0f);
  EXPECT_EQ(levels.min, 0.25f);
  EXPECT_EQ(EnergyMeter::calculateAverageEnergy(std::vector<float>{-0.5f, 0.5f}), 0.5f);
  const auto none = EnergyMeter::calculateEnergy({});
  EXPECT_EQ(none.avg, 0.0f);
  EXPECT_EQ(none.max, 0.0f);
  EXPECT_EQ(none.min, 0.0f);
}

struct VoiceCase {
  const char* name;
  std::vector<float> energies;
  float seconds;
  bool expected;
};

// `count` energies, all quiet but the one at `loud` (counted from the oldest).
std::vector<float> quietExcept(std::size_t count, std::optional<std::size_t> loud) {
  std::vector<float> energies(count, 0.05f);
  if (loud) energies[*loud] = 0.9f;
  return energies;
}

TEST(EnergyMeterTest, VoiceIsLookedForInTheOlderPartOfTheNewestSpan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float infinity = std::numeric_limits<float>::infinity();
  const VoiceCase cases[] = {
      // 1 s over 30 energies looks at the last 10, all of them: the newest counts.
      {"one second, newest loud", quietExcept(30, 29), 1.0f, true},
      {"one second, loud just before the span", quietExcept(30, 19), 1.0f, false},
      // 2.5 s looks at the last 25 (indices 5..29) and tests their first 15 (5..19).
      {"two and a half seconds, first tested", quietExcept(30, 5), 2.5f, true},
      {"two and a half seconds, last tested", quietExcept(30, 19), 2.5f, true},
      {"two and a half seconds, newest ten left out", quietExcept(30, 20), 2.5f, false},
      {"two and a half seconds, before the span", quietExcept(30, 4), 2.5f, false},
      {"fewer energies than the span", quietExcept(5, 0), 1.0f, true},
      {"all quiet", quietExcept(30, std::nullopt), 3.0f, false},
      {"no energies", {}, 1.0f, false},
      {"negative span", quietExcept(30, 29), -1.0f, false},
      {"not-a-number span", quietExcept(30, 29), nan, false},
      {"infinite span", quietExcept(30, 0), infinity, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EnergyMeter::isVoiceDetected(c.energies, c.seconds, 0.3f), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace susurra
