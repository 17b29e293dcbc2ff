/*
 * Parses argument lists and compares the mode, the icon path and the bench settings with expected
 * values. The memory bench is reported beside the mode, not as one, and a flag without a usable
 * value leaves that value empty.
 */
#include <gtest/gtest.h>

#include "Quedra/system/LaunchOptions.hpp"

namespace quedra {
namespace {

// The order on the command line does not count: --self-test wins although it follows
// --eval-transcribe. The rows rank --eval-transcribe and --live-preview-bench above --render-icon,
// which comes before --capture-probe, then --warm-up. The ownership probe and the memory bench
// leave the mode at menuBar, and so do near misses such as --self-test=1.
TEST(LaunchOptionsTest, TheFirstModeInTheFixedOrderWins) {
  struct Case {
    std::vector<std::string> arguments;
    LaunchMode mode;
  } cases[] = {
      {{"quedra"}, LaunchMode::menuBar},
      {{"quedra", "--eval-transcribe", "--self-test"}, LaunchMode::selfTest},
      {{"quedra", "--render-icon", "x", "--eval-transcribe"}, LaunchMode::evalTranscribe},
      {{"quedra", "--render-icon", "x", "--live-preview-bench"}, LaunchMode::livePreviewBench},
      {{"quedra", "--capture-probe", "--render-icon", "x"}, LaunchMode::renderIcon},
      {{"quedra", "--capture-probe", "--warm-up"}, LaunchMode::captureProbe},
      {{"quedra", "--ownership-probe", "/tmp/l", "--memory-bench"}, LaunchMode::menuBar},
      {{"quedra", "--self-test=1", "-self-test"}, LaunchMode::menuBar},
  };
  for (const auto& c : cases) EXPECT_EQ(LaunchOptions::parse(c.arguments).mode, c.mode) << c.arguments[1];
}

TEST(LaunchOptionsTest, RenderIconTakesTheNextElementOfItsFirstOccurrence) {
  EXPECT_EQ(
      LaunchOptions::parse({"quedra", "--render-icon", "a.iconset", "--render-icon", "b"}).renderIconPath,
      "a.iconset");
  EXPECT_EQ(LaunchOptions::parse({"quedra", "--render-icon"}).renderIconPath, std::nullopt);
}

TEST(LaunchOptionsTest, MemoryBenchSecondsMustBeAWholeDecimalNumber) {
  // An unreadable number still turns the bench on, only without seconds. The whole element must be
  // a number, so "5s" gives none, and the first occurrence decides: 2.5, not 9.
  struct Case {
    std::vector<std::string> arguments;
    bool bench;
    std::optional<double> seconds;
  } cases[] = {
      {{"quedra"}, false, std::nullopt},
      {{"quedra", "--memory-bench"}, true, std::nullopt},
      {{"quedra", "--memory-bench", "abc"}, true, std::nullopt},
      {{"quedra", "--memory-bench", "5"}, true, 5.0},
      {{"quedra", "--memory-bench", "2.5", "--memory-bench", "9"}, true, 2.5},
      {{"quedra", "--memory-bench", " 5"}, true, std::nullopt},
      {{"quedra", "--memory-bench", "5s"}, true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto options = LaunchOptions::parse(c.arguments);
    EXPECT_EQ(options.memoryBench, c.bench);
    EXPECT_EQ(options.memoryBenchSeconds, c.seconds);
  }
  // One leading sign and an exponent are accepted; two signs or an empty text are not.
  EXPECT_EQ(parseDecimal("+3"), 3.0);
  EXPECT_EQ(parseDecimal("-0.5"), -0.5);
  EXPECT_EQ(parseDecimal("1e2"), 100.0);
  EXPECT_EQ(parseDecimal(""), std::nullopt);
  EXPECT_EQ(parseDecimal("+-3"), std::nullopt);
}

}  // namespace
}  // namespace quedra
