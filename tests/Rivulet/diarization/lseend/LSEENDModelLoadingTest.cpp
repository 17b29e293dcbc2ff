// The LS-EEND model from the loopback hub: its step folder downloaded below the repository's
// folder, loaded with its metadata, then found in the cache without a request; a step the
// hub lacks, and a cancelled download.
#include <gtest/gtest.h>

#include <filesystem>
#include <stop_token>

#include "Rivulet/core/CancellationError.hpp"
#include "Rivulet/diarization/lseend/LSEENDError.hpp"
#include "Rivulet/diarization/lseend/LSEENDModel.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

TEST(LSEENDModelLoadingTest, TheHubBringsTheStepFolderOnce) {
  rivulet::testing::HubTestEnvironment env;
  testing_support::TemporaryDirectory scratch;
  platform::ModelDescription description;
  description.metadata["config"] =
      R"({"chunk_size": 10, "frame_duration_seconds": 0.1, "max_speakers": 4, "sample_rate": 8000,
  "max_nspks": 6, "hop_length": 80, "win_length": 200, "n_mels": 24, "context_size": 7, "subsampling": 10,
  "conv_delay": 8, "n_units": 256, "n_heads": 4, "enc_n_layers": 4, "dec_n_layers": 2, "conv_kernel_size": 15})";
  const auto model =
      testing_support::writeTorchScriptModel(scratch / "model.mlmodelc", {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"probs": inputs["features"]}
)",
                                                                          .description = description});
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

}  // namespace
}  // namespace rivulet
