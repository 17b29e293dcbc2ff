// A Whisper folder written by the converter loads into the Whisper stages: the mel and
// encoder stages read their sizes from it and run one window, the text decoder's
// description gives the cache sizes the decoding loop needs and takes one step, and the
// sizes name the variant the folder was converted from.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "Susurra/encoding/AudioEncoder.hpp"
#include "Susurra/encoding/FeatureExtractor.hpp"
#include "Susurra/models/ModelUtilities.hpp"
#include "Tallow/ml/ModelUtilities.hpp"
#include "platform/ml/FeatureProvider.hpp"
#include "platform/ml/Model.hpp"

namespace susurra {
namespace {

namespace fs = std::filesystem;
using platform::MultiArray;
using platform::MultiArrayDataType;

fs::path convertedFolder() {
  const char* models = std::getenv("QUEDRA_CONVERTED_WHISPER");
  return models ? fs::path(models) / "openai_whisper-tiny" : fs::path();
}

TEST(ConvertedWhisperFolderTest, StagesLoadRunAndDescribeTheCache) {
  const fs::path folder = convertedFolder();
  ASSERT_TRUE(fs::is_directory(folder)) << "the converter fixture writes " << folder;
  EXPECT_TRUE(fs::is_regular_file(folder / "tokenizer.json"));  // where the tokenizer search looks first

  FeatureExtractor mel;
  mel.loadModel(tallow::ModelUtilities::detectModelURL(folder, "MelSpectrogram"),
                platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(mel.windowSamples(), 480000);
  EXPECT_EQ(mel.melCount(), 80);
  AudioEncoder encoder;
  encoder.loadModel(tallow::ModelUtilities::detectModelURL(folder, "AudioEncoder"),
                    platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(encoder.embedSize(), 384);
  EXPECT_EQ(encoder.sequenceLength(), 1500);

  MultiArray audio({480000}, MultiArrayDataType::float32);
  for (std::int64_t i = 0; i < 16000; ++i) audio.setValue(i, 0.3 * std::sin(i * 0.05));
  const auto features = mel.logMelSpectrogram(audio);
  ASSERT_TRUE(features);
  EXPECT_EQ(features->shape(), (std::vector<std::int64_t>{1, 80, 1, 3000}));
  const auto embeds = encoder.encodeFeatures(*features);
  ASSERT_TRUE(embeds);
  EXPECT_EQ(embeds->shape(), (std::vector<std::int64_t>{1, 384, 1, 1500}));

  const auto decoder = platform::Model::load(tallow::ModelUtilities::detectModelURL(folder, "TextDecoder"));
  const platform::ModelDescription& description = decoder->modelDescription();
  using tallow::ModelUtilities::getModelInputDimension;
  using tallow::ModelUtilities::getModelOutputDimension;
  EXPECT_EQ(getModelInputDimension(&description, "key_cache", 1), 2 * 384);
  EXPECT_EQ(getModelInputDimension(&description, "key_cache", 3), 224);
  EXPECT_EQ(getModelInputDimension(&description, "encoder_output_embeds", 1), 384);
  EXPECT_EQ(getModelInputDimension(&description, "encoder_output_embeds", 3), 1500);
  EXPECT_EQ(getModelOutputDimension(&description, "alignment_heads_weights", 0), 1);
  const auto logitsSize = getModelOutputDimension(&description, "logits", 2);
  ASSERT_EQ(logitsSize, 51865);
  EXPECT_EQ(ModelUtilities::detectVariant(*logitsSize, *encoder.embedSize()), ModelVariant::tiny);

  // One step at position 0, the arrays laid out as the decoding loop prepares them.
  MultiArray inputIds({1}, MultiArrayDataType::int32);
  inputIds.setValue(0, 50258);
  MultiArray cacheLength({1}, MultiArrayDataType::int32);
  MultiArray keyCache({1, 768, 1, 224}, MultiArrayDataType::float16);
  MultiArray valueCache({1, 768, 1, 224}, MultiArrayDataType::float16);
  keyCache.fill(0);
  valueCache.fill(0);
  MultiArray updateMask({1, 224}, MultiArrayDataType::int32);
  updateMask.fill(0);
  updateMask.setValue(0, 1);
  MultiArray paddingMask({1, 224}, MultiArrayDataType::float16);
  paddingMask.fill(-10000);
  paddingMask.setValue(0, 0);
  const platform::DictionaryFeatureProvider inputs(
      platform::FeatureDictionary{{"input_ids", inputIds},
                                  {"cache_length", cacheLength},
                                  {"key_cache", keyCache},
                                  {"value_cache", valueCache},
                                  {"kv_cache_update_mask", updateMask},
                                  {"encoder_output_embeds", *embeds},
                                  {"decoder_key_padding_mask", paddingMask}});
  const auto outputs = decoder->prediction(inputs);
  const auto logits = outputs.featureValue("logits");
  ASSERT_TRUE(logits);
  EXPECT_EQ(logits->shape(), (std::vector<std::int64_t>{1, 1, 51865}));
  EXPECT_EQ(logits->dataType(), MultiArrayDataType::float16);
  EXPECT_TRUE(std::isfinite(logits->value(123)));
  const auto keys = outputs.featureValue("key_cache_updates");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->shape(), (std::vector<std::int64_t>{1, 768, 1, 1}));
  const auto alignment = outputs.featureValue("alignment_heads_weights");
  ASSERT_TRUE(alignment);
  double total = 0;
  for (std::int64_t i = 0; i < 1500; ++i) total += alignment->value(i);
  EXPECT_NEAR(total, 1.0, 0.05);  // attention weights over the window's frames
}

}  // namespace
}  // namespace susurra
