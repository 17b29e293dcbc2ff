// The LS-EEND model from the loopback hub: its step folder downloaded below the repository's
// folder, loaded with its metadata, then found in the cache without a request; a step the
// hub lacks, and a cancelled download. A model.json whose inputs are not the ones a chunk
// gives is refused at loading.
#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/diarization/lseend/LSEENDError.hpp"
#include "Rivulet/diarization/lseend/LSEENDModel.hpp"
#include "platform/ml/ModelError.hpp"
#include "tests/Rivulet/support/HostileStageInputs.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/ml/HostileInputNames.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

// Every input a chunk gives: the features, the mask and the six state tensors.
std::vector<std::string> fedInputs() {
  std::vector<std::string> names{"features", "valid_mask"};
  for (const char* name : LSEENDState::tensorNames()) names.emplace_back(name);
  return names;
}

// A model folder declaring `inputs` (each of one flexible dimension), with usable metadata.
std::filesystem::path writeModel(const std::filesystem::path& folder,
                                 const std::vector<std::string>& inputs = fedInputs()) {
  platform::ModelDescription description;
  for (const auto& name : inputs)
    description.inputs.push_back({name, platform::MultiArrayDataType::float32, {-1}});
  description.metadata["config"] =
      R"({"chunk_size": 10, "frame_duration_seconds": 0.1, "max_speakers": 4, "sample_rate": 8000,
  "max_nspks": 6, "hop_length": 80, "win_length": 200, "n_mels": 24, "context_size": 7, "subsampling": 10,
  "conv_delay": 8, "n_units": 256, "n_heads": 4, "enc_n_layers": 4, "dec_n_layers": 2, "conv_kernel_size": 15})";
  return testing_support::writeTorchScriptModel(folder, {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"probs": inputs["features"]}
)",
                                                         .description = description});
}

TEST(LSEENDModelLoadingTest, TheHubBringsTheStepFolderOnce) {
  rivulet::testing::HubTestEnvironment env;
  testing_support::TemporaryDirectory scratch;
  const auto model = writeModel(scratch / "model.mlmodelc");
  const std::string remote = "RivuletLabs/ls-eend-coreml";
  const std::string bundle = "optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc";
  for (const auto& entry : fs::recursive_directory_iterator(model))
    if (entry.is_regular_file())
      env.hub.addFile(remote, bundle + "/" + fs::relative(entry.path(), model).generic_string(),
                      testing_support::readFile(entry.path()));

  const fs::path models = env.folder / "Models";
  const auto loaded = LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step100ms, models,
                                                       platform::ComputeUnits::cpuOnly);
  EXPECT_EQ(loaded->metadata().chunkSize, 10);
  EXPECT_TRUE(fs::exists(models / "ls-eend/dih3" / bundle / "model.pt"));

  env.hub.clearRequests();
  LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step100ms, models);
  EXPECT_TRUE(env.hub.requests().empty());

  // A step the hub does not have: the hub's error, and nothing is loaded.
  EXPECT_THROW(LSEENDModel::loadFromHuggingFace(Variant::dihard3, StepSize::step200ms, models),
               std::exception);
  EXPECT_FALSE(fs::exists(models / "ls-eend/dih3/optimized/dih3/200ms/ls_eend_dih3_200ms.mlmodelc"));

  std::stop_source stop;
  stop.request_stop();
  env.hub.clearRequests();
  EXPECT_THROW(LSEENDModel::loadFromHuggingFace(Variant::ami, StepSize::step100ms, models,
                                                platform::ComputeUnits::all, {}, stop.get_token()),
               CancellationError);
  EXPECT_TRUE(env.hub.requests().empty());
}

TEST(LSEENDModelLoadingTest, AModelDeclaringInputsAChunkDoesNotGiveIsRefusedInOneLine) {
  const testing_support::TemporaryDirectory directory;
  const auto good = writeModel(directory / "good" / "ls_eend.mlmodelc");
  EXPECT_EQ(LSEENDModel::load(good)->metadata().chunkSize, 10);
  // The shared table declares its names alone, in place of all eight.
  testing::expectHostileInputsRefused(
      directory.path(), {{"ls_eend", "features"}}, "LS-EEND",
      [&good](const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        std::filesystem::copy(good, folder / "ls_eend.mlmodelc", std::filesystem::copy_options::recursive);
      },
      [](const std::filesystem::path& folder) { LSEENDModel::load(folder / "ls_eend.mlmodelc"); });
  // Each of the eight renamed, the other seven as they are.
  for (std::size_t renamed = 0; renamed < fedInputs().size(); ++renamed) {
    auto inputs = fedInputs();
    SCOPED_TRACE(inputs[renamed]);
    inputs[renamed] += "_renamed";
    const auto folder =
        writeModel(directory / ("renamed" + std::to_string(renamed)) / "ls_eend.mlmodelc", inputs);
    try {
      LSEENDModel::load(folder);
      ADD_FAILURE() << "loaded";
    } catch (const platform::ModelError& error) {
      EXPECT_EQ(error.kind(), platform::ModelError::Kind::invalidDescription);
      EXPECT_NE(std::string(error.what())
                    .find("the LS-EEND model ls_eend declares the input \"" + inputs[renamed] + "\""),
                std::string::npos)
          << error.what();
    }
  }
}

}  // namespace
}  // namespace rivulet
