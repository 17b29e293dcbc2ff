/*
 * Tests the two-stage speaker embedder, first with scripted models and then with small TorchScript
 * models loaded from disk. Audio goes through the preprocessor as "waveform", comes out as
 * "features", enters the second model as "feats" and leaves as "embedding", which embed scales to
 * unit length. The scripted pair can drop either output to provoke a failure at that stage. The
 * disk tests cover which model folders are found and how unexpected inputs are refused.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/diarization/DiarizerError.hpp"
#include "Rivulet/diarization/campplus/CampPlusEmbedder.hpp"
#include "tests/Rivulet/support/HostileStageInputs.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using testing_support::FakeModel;

// Builds a float32 array of shape 1 x N, the leading 1 being the batch dimension.
platform::MultiArray arrayOf(const std::vector<float>& values) {
  platform::MultiArray array({1, static_cast<std::int64_t>(values.size())},
                             platform::MultiArrayDataType::float32);
  for (std::size_t k = 0; k < values.size(); ++k) array.setValue(static_cast<std::int64_t>(k), values[k]);
  return array;
}

// The preprocessor passes the scaled waveform on as features; the model answers `embedding`
// with the features' first values replaced by `raw`.
CampPlusModels scriptedPair(std::vector<float> raw, bool withFeatures = true, bool withEmbedding = true) {
  auto preprocessor = std::make_shared<FakeModel>(
      platform::ModelDescription{}, [withFeatures](const platform::FeatureProvider& input, auto*) {
        platform::FeatureDictionary output;
        // Leaving the key out, instead of storing an empty array, is what makes the embedder see a
        // missing output.
        if (withFeatures) output["features"] = *input.featureValue("waveform");
        return output;
      });
  auto model = std::make_shared<FakeModel>(
      platform::ModelDescription{},
      [raw = std::move(raw), withEmbedding](const platform::FeatureProvider& input, auto*) {
        // Copies raw because the capture is const and the same model may be asked more than once.
        std::vector<float> values = raw;
        // The first feature is appended after raw, so an embedding has one value more than raw:
        // {3, 4} with a sample of 0 becomes {3, 4, 0}. That last value makes the scaling of the
        // waveform visible in the result.
        values.push_back(static_cast<float>(input.featureValue("feats")->value(0)));
        platform::FeatureDictionary output;
        if (withEmbedding) output["embedding"] = arrayOf(values);
        return output;
      });
  return {preprocessor, model};
}

TEST(CampPlusEmbedderTest, EmbeddingsAreScaledToUnitLengthAndZerosStayZeros) {
  struct Case {
    const char* what;
    std::vector<float> raw;
    float sample;  // the waveform reaches the model times 32768
    std::vector<float> expected;
  };
  // The first case has length 5, giving 0.6, 0.8 and 0. In the second, 1/32768 times 32768 is 1,
  // which is the whole vector. In the third the length is 0, and dividing by it would give NaN, so
  // the zeros must be kept.
  const std::vector<Case> cases = {
      {"3-4-0 with a scaled sample of 0", {3.0f, 4.0f}, 0.0f, {0.6f, 0.8f, 0.0f}},
      {"the scaled sample is part of it", {0.0f, 0.0f}, 1.0f / 32768.0f, {0.0f, 0.0f, 1.0f}},
      {"all zeros", {0.0f, 0.0f}, 0.0f, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CampPlusEmbedder embedder(scriptedPair(c.raw));
    const std::vector<float> embedding = embedder.embed(std::vector<float>(16, c.sample));
    // Must stop on a mismatch, since the loop below indexes both lists by the embedding's size.
    ASSERT_EQ(embedding.size(), c.expected.size());
    for (std::size_t k = 0; k < embedding.size(); ++k) EXPECT_NEAR(embedding[k], c.expected[k], 1e-6);
  }
}

TEST(CampPlusEmbedderTest, CosineUsesTheShorterListAndIsZeroForAnEmptyFirst) {
  const std::vector<float> unit = {0.6f, 0.8f};
  EXPECT_NEAR(CampPlusEmbedder::cosine(unit, unit), 1.0f, 1e-6);
  EXPECT_NEAR(CampPlusEmbedder::cosine(unit, std::vector<float>{1.0f}), 0.6f, 1e-6);
  // 1 x 0.6 + 2 x 0.8 = 2.2, with the 3 ignored. The result exceeds 1 because cosine is a plain
  // dot product that doesn't divide by the lengths; it is a true cosine only for unit vectors.
  EXPECT_NEAR(CampPlusEmbedder::cosine(std::vector<float>{1.0f, 2.0f, 3.0f}, unit), 2.2f, 1e-6);
  EXPECT_EQ(CampPlusEmbedder::cosine({}, unit), 0.0f);
}

TEST(CampPlusEmbedderTest, MissingModelOutputsAreProcessingFailures) {
  struct Case {
    bool features;
    bool embedding;
    const char* message;
  };
  // One output is dropped at a time, so the message has to name the stage that failed. A missing
  // output is an ASRError, whereas a model that cannot be found is a DiarizerError.
  for (const Case c : {Case{false, true, "ASR processing failed: CAM++ preprocessor produced no `features`"},
                       Case{true, false, "ASR processing failed: CAM++ produced no `embedding`"}}) {
    CampPlusEmbedder embedder(scriptedPair({1.0f}, c.features, c.embedding));
    try {
      embedder.embed(std::vector<float>(16, 0.1f));
      FAIL() << "no failure";
    } catch (const ASRError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// The preprocessor passes the waveform on; the embedding model answers 3, 4.
testing_support::TorchScriptModel identityPreprocessor() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"features": inputs["waveform"]}
)",
          .description = {.inputs = {{"waveform", platform::MultiArrayDataType::float32, {1, -1}}},
                          .outputs = {{"features", platform::MultiArrayDataType::float32, {1, -1}}}}};
}

// Multiplying the first two features by zero and adding the constant gives 3, 4 for any finite
// audio, while still reading the declared input. The slice needs at least two features to yield
// two values.
testing_support::TorchScriptModel constantEmbedding() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"embedding": inputs["feats"][:, :2] * 0.0 + torch.tensor([[3.0, 4.0]])}
)",
          .description = {.inputs = {{"feats", platform::MultiArrayDataType::float32, {1, -1}}},
                          .outputs = {{"embedding", platform::MultiArrayDataType::float32, {1, 2}}}}};
}

TEST(CampPlusEmbedderTest, ModelsLoadFromCompiledFoldersOrPackagesAndAMissingOneIsNamed) {
  const testing_support::TemporaryDirectory directory;
  testing_support::writeTorchScriptModel(directory / "CamPlusPreprocessor.mlmodelc", identityPreprocessor());
  // Only the preprocessor is on disk at this point, so the error must name the embedding model,
  // both accepted forms and the folder.
  try {
    CampPlusModels::load(directory.path());
    FAIL() << "loaded without the embedding model";
  } catch (const DiarizerError& error) {
    EXPECT_EQ(error.kind(), DiarizerError::Kind::modelNotFound);
    EXPECT_EQ(std::string(error.what()),
              "Model not found: CAM++ embedding model CamPlusPlus.mlmodelc (or "
              ".mlpackage) in " +
                  directory.path().string());
  }
  // The embedding model only as a package: compiled when loaded.
  testing_support::writeTorchScriptModel(directory / "CamPlusPlus.mlpackage", constantEmbedding());
  // modelsExist is false although the load on the next line succeeds, so a false answer doesn't
  // mean that load would fail.
  EXPECT_FALSE(CampPlusModels::modelsExist(directory.path()));
  CampPlusEmbedder embedder(CampPlusModels::load(directory.path()));
  // The audio values don't matter here: 3, 4 has length 5 and becomes 0.6, 0.8.
  const std::vector<float> result = embedder.embed(std::vector<float>(400, 0.01f));
  ASSERT_EQ(result.size(), 2u);
  EXPECT_NEAR(result[0], 0.6f, 1e-6);
  EXPECT_NEAR(result[1], 0.8f, 1e-6);
}

TEST(CampPlusEmbedderTest, AStageDeclaringInputsItIsNotGivenIsRefusedInOneLine) {
  const testing_support::TemporaryDirectory directory;
  const auto good = directory / "good";
  testing_support::writeTorchScriptModel(good / "CamPlusPreprocessor.mlmodelc", identityPreprocessor());
  testing_support::writeTorchScriptModel(good / "CamPlusPlus.mlmodelc", constantEmbedding());
  // The unaltered pair has to load first; otherwise the refusals below could come from a broken
  // fixture.
  CampPlusModels::load(good);
  // The table pairs each stage with the one input it is given, and the two callbacks supply a
  // fresh copy of the good pair and the load that must refuse it.
  testing::expectHostileInputsRefused(
      directory.path(), {{"CamPlusPreprocessor", "waveform"}, {"CamPlusPlus", "feats"}}, "CAM++",
      [&good](const std::filesystem::path& folder) {
        // The copy is recursive because each model is itself a folder.
        std::filesystem::copy(good, folder, std::filesystem::copy_options::recursive);
      },
      [](const std::filesystem::path& folder) { CampPlusModels::load(folder); });
}

}  // namespace
}  // namespace rivulet
