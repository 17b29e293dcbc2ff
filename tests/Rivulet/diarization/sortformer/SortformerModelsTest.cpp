/*
 * Checks the layer between the diarizer and the model file: how inputs are shaped, outputs found
 * by name, streaming sizes read from metadata and compute units chosen. Most tests wrap a fake
 * model that returns fixed outputs and can copy the inputs it was given. The others write a small
 * compiled model to a temporary folder and load it, the last one running a whole stream through
 * the diarizer. Log lines are captured where they are the only sign of what a load did.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// The value is given as a double whatever the element type, so one helper serves float32, float16
// and int32 arrays.
MultiArray filled(std::vector<std::int64_t> shape, MultiArrayDataType type, double value) {
  MultiArray array(std::move(shape), type);
  array.fill(value);
  return array;
}

// A model answering with the outputs given, recording the inputs it saw.
std::shared_ptr<testing_support::FakeModel> answering(platform::FeatureDictionary outputs,
                                                      std::map<std::string, std::string> metadata = {},
                                                      platform::FeatureDictionary* seen = nullptr) {
  // The description carries metadata only; inputs and outputs are not declared.
  platform::ModelDescription description;
  description.metadata = std::move(metadata);
  return std::make_shared<testing_support::FakeModel>(
      description, [outputs, seen](const platform::FeatureProvider& input, auto*) {
        // The dictionary belongs to the caller and must outlive the model, which keeps only the
        // pointer. The inputs are copied so that they can be read after the call, and all six must
        // be present because each is dereferenced.
        if (seen) {
          for (const char* name :
               {"chunk", "chunk_lengths", "fifo", "fifo_lengths", "spkcache", "spkcache_lengths"}) {
            (*seen)[name] = input.featureValue(name)->copy();
          }
        }
        return outputs;
      });
}

TEST(SortformerModelsTest, InputsAreCutOrZeroFilledAndOutputsReadUnderEitherName) {
  platform::FeatureDictionary seen;
  const auto fake =
      answering({{"speaker_preds", filled({1, 3, 4}, MultiArrayDataType::float32, 0.25)},
                 {"chunk_pre_encoder_lengths_out", MultiArray({0}, MultiArrayDataType::int32)},
                 {"chunk_pre_encoder_lengths", filled({1}, MultiArrayDataType::int32, 3)},
                 {"chunk_pre_encoder_embs_out", filled({1, 3, 2}, MultiArrayDataType::float16, 0.5)}},
                {}, &seen);
  SortformerModels models(SortformerConfig::defaultPreset(), fake, 0);
  // 50 values more than the 112 frames of 128 bands the model takes; the excess must be cut off.
  const std::vector<float> longChunk(112 * 128 + 50, 1.0f);
  // The cache is empty and the FIFO holds one embedding of 512 values. The chunk's length is given
  // as 104 and must reach the model as it is, although 112 frames are filled.
  const auto output = models.runMainModel(longChunk, 104, {}, 0, std::vector<float>(512, 2.0f), 1);
  // 1 x 3 x 4 = 12 values. 0.25 and 0.5 are exact in binary, even in 16 bits, so the vectors can
  // be compared for equality.
  EXPECT_EQ(output.predictions, std::vector<float>(12, 0.25f));
  EXPECT_EQ(output.chunkLength, 3);  // the empty "_out" lengths fall back to the plain name
  EXPECT_EQ(output.chunkEmbeddings, std::vector<float>(6, 0.5f));  // widened from 16 bits
  EXPECT_EQ(seen["chunk"].shape(), (std::vector<std::int64_t>{1, 112, 128}));
  // The last place of the chunk, index 14335, still holds given data: the cut comes right at the
  // end of the array.
  EXPECT_EQ(seen["chunk"].value(112 * 128 - 1), 1.0);
  EXPECT_EQ(seen["fifo"].value(511), 2.0);
  EXPECT_EQ(seen["fifo"].value(512), 0.0);  // past the given FIFO
  // An empty speaker cache is sent as zeros, not left out.
  EXPECT_EQ(seen["spkcache"].value(0), 0.0);
  EXPECT_EQ(seen["chunk_lengths"].value(0), 104.0);
  EXPECT_EQ(seen["fifo_lengths"].value(0), 1.0);

  struct Missing {
    platform::FeatureDictionary outputs;
    const char* message;
  };
  // Each row gives more outputs than the one before, so the messages also fix the order of the
  // checks: predictions, lengths, embeddings. In the last row the embeddings come under the plain
  // name and are refused, as they are read only with the "_out" ending.
  const Missing missing[] = {
      {{}, "Inference failed: Missing speaker_preds or speaker_preds_out"},
      {{{"speaker_preds_out", filled({1, 1, 4}, MultiArrayDataType::float32, 0)}},
       "Inference failed: Missing chunk_pre_encoder_lengths or chunk_pre_encoder_lengths_out"},
      {{{"speaker_preds_out", filled({1, 1, 4}, MultiArrayDataType::float32, 0)},
        {"chunk_pre_encoder_lengths_out", filled({1}, MultiArrayDataType::int32, 1)},
        {"chunk_pre_encoder_embs", filled({1, 1, 2}, MultiArrayDataType::float16, 0)}},
       "Inference failed: Missing chunk_pre_encoder_embs_out"},
  };
  for (const auto& m : missing) {
    SortformerModels broken(SortformerConfig::defaultPreset(), answering(m.outputs), 0);
    try {
      // Empty inputs of length 0 are accepted. The error comes from reading the outputs, not from
      // constructing the wrapper or checking its arguments.
      broken.runMainModel({}, 0, {}, 0, {}, 0);
      FAIL() << m.message;
    } catch (const SortformerError& error) {
      // The text is compared whole, prefix included, so rewording an error means changing this
      // table.
      EXPECT_STREQ(error.what(), m.message);
    }
  }
}

TEST(SortformerModelsTest, StreamingSizesFromTheMetadata) {
  // The values are strings, and a leading plus sign is allowed: "+1" reads as 1.
  const std::map<std::string, std::string> good = {{"chunk_len", "6"},
                                                   {"chunk_left_context", "+1"},
                                                   {"chunk_right_context", "7"},
                                                   {"fifo_len", "40"},
                                                   {"spkcache_len", "188"}};
  // The sizes are, in order, the chunk, its left and right context, the FIFO and the speaker
  // cache.
  EXPECT_EQ(SortformerModels(SortformerConfig::defaultPreset(), answering({}, good), 0).embeddedConfig(),
            (SortformerEmbeddedConfig{6, 1, 7, 40, 188}));
  // The whole string has to be an integer in range. A leading space, a decimal point, an empty
  // string or a number too large for 64 bits makes the entire configuration absent, not just the
  // one field.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, std::string>>{{"chunk_len", " 6"},
                                                        {"fifo_len", "40.0"},
                                                        {"chunk_len", ""},
                                                        {"fifo_len", "99999999999999999999"}}) {
    auto bad = good;
    bad[key] = value;
    EXPECT_FALSE(SortformerModels(SortformerConfig::defaultPreset(), answering({}, bad), 0).embeddedConfig())
        << key << "=" << value;
  }
  auto partial = good;
  // One missing key has the same effect as a malformed one, and no default is put in its place.
  partial.erase("spkcache_len");
  EXPECT_FALSE(
      SortformerModels(SortformerConfig::defaultPreset(), answering({}, partial), 0).embeddedConfig());
}

TEST(SortformerModelsTest, TheRecommendedComputeUnitsAreTheOnesALoadWithoutAChoiceTakes) {
  // The large fp16 heads included: no configuration runs anywhere but on the processor here.
  std::vector<SortformerConfig> configs{SortformerConfig(std::nullopt)};
  for (const auto variant : ModelNames::Sortformer::kAllVariants)
    for (const auto precision : ModelNames::Sortformer::kAllModelPrecisions)
      configs.emplace_back(variant, precision);
  // Includes the configuration without a variant, so a recommendation never depends on knowing the
  // bundle.
  for (const auto& config : configs)
    EXPECT_EQ(SortformerModels::recommendedComputeUnits(config), platform::ComputeUnits::all);

  testing_support::TemporaryDirectory folder;
  const auto path = testing::writeLoudnessSortformerModel(folder.path() / "Sortformer.mlmodelc");
  const SortformerConfig large(SortformerConfig::Variant::highContextV2_1);
  // The capture has to exist before the loads, whose log lines are the evidence here.
  testing_support::LogCapture capture;
  SortformerModels::load(large, path);
  SortformerModels::load(large, path, platform::ComputeUnits::cpuOnly);
  std::vector<std::string> loaded;
  for (const auto& line : capture.messages("SortformerModels"))
    if (line.starts_with("Loaded main")) loaded.push_back(line);
  // The log shows the enum's number: 2 for the load that left the choice open, 0 for the one that
  // asked for the processor only.
  EXPECT_EQ(loaded, (std::vector<std::string>{"Loaded main Sortformer model (computeUnits=2)",
                                              "Loaded main Sortformer model (computeUnits=0)"}));
}

TEST(SortformerModelsTest, ACompiledModelDiarizesAStreamEndToEnd) {
  testing_support::TemporaryDirectory folder;
  const auto path = testing::writeLoudnessSortformerModel(folder.path() / "Sortformer.mlmodelc");
  SortformerDiarizer diarizer;
  {
    // Confined to this block, so nothing logged while streaming is captured.
    testing_support::LogCapture capture;
    diarizer.initialize(path);
    // Initializing again replaces the models. The first call, with a path, logs two lines and this
    // one logs one, which gives the three below.
    diarizer.initialize(SortformerModels::load(SortformerConfig::defaultPreset(), path));
    const auto lines = capture.messages("SortformerDiarizerPipeline");
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0], "Initializing Sortformer diarizer (combined pipeline mode)");
    // The rest of the line is a duration that varies from run to run, so only its start is
    // compared.
    EXPECT_TRUE(lines[1].starts_with("Sortformer initialized in ")) << lines[1];
    EXPECT_EQ(lines[2], "Sortformer initialized with pre-loaded models");
  }
  const auto samples = testing::toneRecording({{0, 0.5f}, {300, 2.0f}, {0, 1.5f}});
  // 64000 samples make 21 pieces of 3000 and a last one of 1000; the minimum keeps that one from
  // reaching past the end.
  for (std::size_t at = 0; at < samples.size(); at += 3000) {
    diarizer.process(
        std::span<const float>(samples).subspan(at, std::min<std::size_t>(3000, samples.size() - at)),
        std::nullopt);
  }
  // Needed for the full frame count: without it the last frames would stay tentative or wait in
  // the buffer.
  diarizer.finalizeSession();
  const auto timeline = diarizer.timeline();
  EXPECT_EQ(timeline->numFinalizedFrames(), 50);  // 4 s: 400 mel frames
  // Asserted first because at(0) throws when the slot is missing.
  ASSERT_TRUE(timeline->speakers().contains(0));
  const auto segments = timeline->speakers().at(0)->finalizedSegments();
  ASSERT_FALSE(segments.empty());
  // Embeddings from the model's output have made their way into the memory passed along with later
  // chunks.
  EXPECT_GT(diarizer.state().fifoLength, 0);
}

}  // namespace
}  // namespace rivulet
