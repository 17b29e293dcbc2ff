// The overlay's level display and elapsed time, without a view.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Quedra/controller/Waveform.hpp"

namespace quedra {
namespace {

using waveform::Frame;

TEST(WaveformTest, GainFollowsTheModeAndIsNeverAboveOne) {
  // Frame's values stand in the order level, transcribing, recording, reduced motion, seconds.
  struct Case {
    const char* name;
    Frame frame;
    double gain;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Level counts only while recording, so the idle row with level 1 still gives 0. Half level
  // gives 1.2 * 0.5^0.65, about 0.76, and level 4 is capped at 1. The last row sets both flags:
  // transcribing wins, and reduced motion holds its gain at 0.25 instead of the sine wave.
  const Case cases[] = {
      {"idle", {1, false, false, false, 2}, 0},
      {"recording silence", {0, false, true, false, 2}, 0},
      {"recording below zero", {-0.5, false, true, false, 2}, 0},
      {"recording not a number", {nan, false, true, false, 2}, 0},
      {"recording half", {0.5, false, true, false, 2}, std::min(1.0, 1.2 * std::pow(0.5, 0.65))},
      {"recording full", {1, false, true, false, 2}, 1},
      {"recording loud", {4, false, true, false, 2}, 1},
      {"transcribing", {0, true, false, false, 0.5}, 0.22 + 0.12 * std::sin(1.5)},
      {"transcribing still", {0, true, true, true, 0.5}, 0.25},
  };
  // EXPECT_NEAR fails on a NaN result, so the not-a-number row also proves that gain replaces the
  // bad level with 0.
  for (const auto& c : cases) EXPECT_NEAR(waveform::gain(c.frame), c.gain, 1e-12) << c.name;
}

TEST(WaveformTest, BarsFollowTheEnvelopeWithAFloorOfTwo) {
  const Frame silent{0, false, true, false, 1.3};
  const Frame loud{1, false, true, true, 1.3};
  for (int i = 0; i < waveform::kBarCount; ++i) {
    EXPECT_EQ(waveform::barHeight(i, silent, 44), 2) << i;
    EXPECT_LE(waveform::barHeight(i, loud, 44), 44) << i;
  }
  // The envelope is sin(theta), with theta 0 at bar 0 and pi at bar 55, so even at full level the
  // end bars fall to the floor of 2.
  EXPECT_EQ(waveform::barHeight(0, loud, 44), 2);
  EXPECT_EQ(waveform::barHeight(55, loud, 44), 2);
  // Reduced motion, full gain: the middle bars follow sin^0.7 * shape * 44 with a = b = 0.5.
  const double theta = (27.0 / 55) * M_PI;
  const double shape =
      0.42 + 0.35 * std::pow(std::cos(3 * theta), 2) * 0.5 + 0.23 * std::pow(std::sin(7 * theta), 2) * 0.5;
  // Worked through, theta is about 1.542, shape about 0.532 and the height about 23.4 of 44.
  EXPECT_NEAR(waveform::barHeight(27, loud, 44), std::pow(std::sin(theta), 0.7) * shape * 44, 1e-9);
  EXPECT_NEAR(waveform::barOpacity(0), 0.4, 1e-12);
  EXPECT_NEAR(waveform::barOpacity(55), 0.4, 1e-9);
  EXPECT_GT(waveform::barOpacity(27), 0.94);
  // Only a moving display needs redrawing: recording does, even at level 0, while reduced motion
  // or an idle overlay does not.
  EXPECT_TRUE(waveform::animates({0, false, true, false, 0}));
  EXPECT_FALSE(waveform::animates({0, true, false, true, 0}));
  EXPECT_FALSE(waveform::animates({0, false, false, false, 0}));
}

TEST(WaveformTest, ElapsedTimeReadsMinutesAndTwoDigitSeconds) {
  const std::pair<long, const char*> cases[] = {
      {0, "0:00"}, {9, "0:09"}, {65, "1:05"}, {599, "9:59"}, {600, "10:00"}};
  for (const auto& [seconds, text] : cases) EXPECT_EQ(elapsedText(seconds), text);
}

}  // namespace
}  // namespace quedra
