// The overlay's level display: the bars it draws for given inputs and when it redraws on
// its own.
#include <gtest/gtest.h>

#include "Quedra/ui/WaveformBars.hpp"
#include "tests/Quedra/support/QtTestApplication.hpp"

namespace quedra {
namespace {

// The widget's clock and the expected frame both use this one instant, so heights that move with
// time can be compared exactly.
constexpr double kTime = 781234567.25;

// The first fields are the inputs; ticks and flat are the results expected: whether the display
// redraws on its own, and whether each bar stays at the minimum height of 2.
struct BarsCase {
  const char* name;
  double level;
  bool transcribing;
  bool recording;
  bool reduceMotion;
  bool ticks;
  bool flat;
};

class WaveformBarsTest : public ::testing::TestWithParam<BarsCase> {
 protected:
  void SetUp() override { testing::ensureQtApplication(); }
};

TEST_P(WaveformBarsTest, DrawsTheClosedFormHeightsAtItsHeight) {
  const BarsCase& c = GetParam();
  WaveformBars bars;
  bars.resize(302, 44);
  bars.setClock([] { return kTime; });
  bars.setReduceMotion(c.reduceMotion);
  bars.setInputs(c.level, c.transcribing, c.recording);

  // The same inputs go straight to the height function, so the test checks that the widget passes
  // on its inputs, clock and height unchanged.
  const waveform::Frame frame{c.level, c.transcribing, c.recording, c.reduceMotion, kTime};
  const std::vector<double> heights = bars.barHeights();
  ASSERT_EQ(heights.size(), 56u);
  for (int i = 0; i < 56; ++i) {
    EXPECT_DOUBLE_EQ(heights[i], waveform::barHeight(i, frame, 44)) << "bar " << i;
    EXPECT_GE(heights[i], 2);
    EXPECT_LE(heights[i], 44);
    if (c.flat) {
      EXPECT_EQ(heights[i], 2) << "bar " << i;
    }
  }
  EXPECT_EQ(heights.front(), 2) << "the envelope is 0 at both ends";
  EXPECT_EQ(heights.back(), 2);
  // Bar 28 lies next to the middle of the 56, where a level shows clearly; the end bars stay at 2
  // whatever the input.
  if (!c.flat) {
    EXPECT_GT(heights[28], 2);
  }
  // Recording or transcribing ticks unless motion is reduced. Silence while recording still ticks
  // although the bars are flat, and a level of 0.8 while idle does not.
  EXPECT_EQ(bars.ticking(), c.ticks);
  EXPECT_EQ(bars.accessibleName(), c.transcribing ? "Transcribing audio" : "Microphone level");
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. Levels outside 0 to 1 are included: -0.5 must draw flat like silence, and 7.0 must
// not push a bar above 44.
INSTANTIATE_TEST_SUITE_P(Inputs, WaveformBarsTest,
                         ::testing::Values(BarsCase{"idle", 0.8, false, false, false, false, true},
                                           BarsCase{"silent", 0.0, false, true, false, true, true},
                                           BarsCase{"negative", -0.5, false, true, false, true, true},
                                           BarsCase{"quiet", 0.1, false, true, false, true, false},
                                           BarsCase{"loud", 1.0, false, true, false, true, false},
                                           BarsCase{"overdriven", 7.0, false, true, false, true, false},
                                           BarsCase{"transcribing", 0.0, true, false, false, true, false},
                                           BarsCase{"stillTranscribing", 0.0, true, false, true, false,
                                                    false},
                                           BarsCase{"stillRecording", 0.5, false, true, true, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(WaveformBarsFollow, TheGainCapsTheTallestBarAndTheLevelRaisesIt) {
  testing::ensureQtApplication();
  WaveformBars bars;
  bars.resize(302, 44);
  bars.setClock([] { return kTime; });
  double previous = 0;
  // The levels rise up to the point where the gain is full, so each middle bar must be strictly
  // taller than the one before it.
  for (double level : {0.05, 0.2, 0.5, 0.755}) {
    bars.setInputs(level, false, true);
    const double middle = bars.barHeights()[28];
    EXPECT_GT(middle, previous) << "level " << level;
    previous = middle;
  }
  // Going from 0.755 to 1.0 may move the middle bar by no more than 0.5.
  bars.setInputs(1.0, false, true);
  EXPECT_NEAR(bars.barHeights()[28], previous, 0.5) << "the gain is 1 from about 0.755 on";
  bars.setInputs(0.5, false, false);
  EXPECT_FALSE(bars.ticking()) << "idle again";
}

}  // namespace
}  // namespace quedra
