/*
 * Checks the choice of encoder size and the mapping from precision to model files. A frame count
 * gets the smallest bucket that holds it, so 128 stays at 128 and 129 moves up to 256. Counts of
 * zero or below take the smallest bucket, and those above 1800 still get 1800, so the result can
 * be smaller than the input.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/paraformer/ParaformerConfig.hpp"
#include "Rivulet/asr/paraformer/ParaformerModels.hpp"

namespace rivulet {
namespace {

TEST(ParaformerConfigTest, EncoderBucketIsTheFirstThatHoldsTheFrames) {
  const struct {
    long long frames;
    int bucket;
  } cases[] = {{-3, 128},  {0, 128},    {1, 128},     {128, 128},  {129, 256},
               {512, 512}, {513, 1024}, {1025, 1800}, {5000, 1800}};
  for (const auto& c : cases) EXPECT_EQ(ParaformerConfig::pickEncoderBucket(c.frames), c.bucket) << c.frames;
}

TEST(ParaformerConfigTest, PrecisionsNameTheirFiles) {
  EXPECT_EQ(paraformerPrecision("fp16"), ParaformerPrecision::fp16);
  EXPECT_EQ(paraformerPrecision("int8"), ParaformerPrecision::int8);
  // Unknown names give no value instead of a default, and case matters.
  EXPECT_EQ(paraformerPrecision("fp32"), std::nullopt);
  EXPECT_EQ(paraformerPrecision("INT8"), std::nullopt);
  // Only the encoder and decoder names change with the precision; the other three files are common
  // to both.
  EXPECT_EQ(ParaformerModels::requiredFiles(ParaformerPrecision::int8),
            (ModelNameSet{"ParaformerPreprocessor.mlmodelc", "ParaformerEncoder_int8.mlmodelc",
                          "ParaformerCifAlphas.mlmodelc", "ParaformerDecoder_int8.mlmodelc", "vocab.json"}));
  EXPECT_EQ(ParaformerModels::requiredFiles(ParaformerPrecision::fp16),
            (ModelNameSet{"ParaformerPreprocessor.mlmodelc", "ParaformerEncoder.mlmodelc",
                          "ParaformerCifAlphas.mlmodelc", "ParaformerDecoder.mlmodelc", "vocab.json"}));
  EXPECT_EQ(ParaformerModels::modelFolder().filename(), "paraformer-large-zh");
}

}  // namespace
}  // namespace rivulet
