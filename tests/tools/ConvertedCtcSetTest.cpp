// A CTC keyword set written by the converter (the fixture converts a synthetic hybrid
// checkpoint into QUEDRA_CONVERTED_CTC_HOME/Rivulet/Models) loads from its folder and runs
// through the keyword spotter, its tokenizer reading the converted tokenizer.json.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "Rivulet/vocabulary/spotting/CtcKeywordSpotter.hpp"
#include "Rivulet/vocabulary/spotting/CtcTokenizer.hpp"

namespace rivulet {
namespace {

std::filesystem::path convertedFolder() {
  const char* home = std::getenv("QUEDRA_CONVERTED_CTC_HOME");
  return std::filesystem::path(home ? home : "") / "Rivulet" / "Models" / "parakeet-ctc-110m-coreml";
}

TEST(ConvertedCtcSetTest, TheConvertedSetRunsThroughTheSpotter) {
  const auto models =
      std::make_shared<const CtcModels>(CtcModels::loadDirect(convertedFolder(), CtcModelVariant::ctc110m));
  ASSERT_EQ(models->blankId(), 1024);
  const CtcKeywordSpotter spotter(models, models->blankId());
  std::vector<float> samples(16000 * 4);
  for (std::size_t k = 0; k < samples.size(); ++k)
    samples[k] = 0.1f * std::sin(0.05f * static_cast<float>(k));
  const auto table = spotter.computeWithStagedModels(samples);
  // 4 s of 15: 8x subsampled 10 ms frames, cut back to the real audio.
  EXPECT_EQ(table.totalFrames, 51);
  EXPECT_NEAR(table.frameDuration, 4.0 / 51, 1e-9);
  ASSERT_EQ(table.logProbs.front().size(), 1025u);
  double total = 0;
  for (const float value : table.logProbs.front()) total += std::exp(value);
  EXPECT_NEAR(total, 1.0, 1e-4);

  const auto tokenizer = CtcTokenizer::load(convertedFolder());
  // "▁the" is one piece of the synthetic vocabulary (id 30), reached through its merges.
  EXPECT_EQ(tokenizer->encode("The"), (std::vector<std::int64_t>{30}));
}

}  // namespace
}  // namespace rivulet
