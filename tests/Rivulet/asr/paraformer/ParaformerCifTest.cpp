#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/paraformer/ParaformerCif.hpp"

namespace rivulet {
namespace {

TEST(ParaformerCifTest, WeightsFireOnceAtEachWholeToken) {
  const struct {
    const char* name;
    std::vector<std::vector<float>> rows;
    std::vector<float> alphas;
    std::vector<float> embeds;  // the first value of each embedding
    std::vector<std::int64_t> fireFrames;
  } cases[] = {
      // 0.6 + 0.4 of the second row, then 0.2 of it carried with 0.6 of the third; the tail
      // completes that token.
      {"carried remainder", {{1}, {2}, {3}}, {0.6f, 0.6f, 0.6f}, {1.4f, 2.2f}, {1, 3}},
      // A weight above 2 still fires once; what it carries makes the tail fire.
      {"large weight", {{1}}, {2.5f}, {1.0f, 1.5f}, {0, 1}},
      {"exact tokens", {{1}, {0}, {2}}, {1.0f, 0.0f, 1.0f}, {1.0f, 2.0f}, {0, 2}},
      {"never enough", {{1}, {2}}, {0.2f, 0.3f}, {}, {}},
      {"no frames", {}, {}, {}, {}},
  };
  for (const auto& c : cases) {
    const auto result = ParaformerCif::integrateAndFireWithFireFrames(c.rows, c.alphas);
    ASSERT_EQ(result.embeds.size(), c.embeds.size()) << c.name;
    for (std::size_t i = 0; i < c.embeds.size(); ++i)
      EXPECT_NEAR(result.embeds[i][0], c.embeds[i], 1e-5f) << c.name;
    EXPECT_EQ(result.fireFrames, c.fireFrames) << c.name;
  }
}

TEST(ParaformerCifTest, EmbeddingsAreAsWideAsTheRows) {
  const auto result = ParaformerCif::integrateAndFireWithFireFrames({{1, 2, 3}, {4, 5, 6}}, {0.5f, 0.5f});
  ASSERT_EQ(result.embeds.size(), 1u);
  EXPECT_EQ(result.embeds[0], (std::vector<float>{2.5f, 3.5f, 4.5f}));
}

TEST(ParaformerCifTest, FewerWeightsThanRowsOrUnevenRowsAreRefused) {
  EXPECT_THROW(ParaformerCif::integrateAndFireWithFireFrames({{1}, {2}}, {1.0f}), ASRError);
  EXPECT_THROW(ParaformerCif::integrateAndFireWithFireFrames({{1, 2}, {2}}, {1.0f, 1.0f}), ASRError);
}

}  // namespace
}  // namespace rivulet
