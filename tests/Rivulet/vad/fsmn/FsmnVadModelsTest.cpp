/*
 * Checks that FsmnVadModels::load wants both of its stages and refuses unsuitable ones with a
 * clear error. The tests write small TorchScript models under the file names the loader looks for,
 * then spoil one stage and load the folder again.
 */
#include <gtest/gtest.h>

#include "Rivulet/vad/VadError.hpp"
#include "Rivulet/vad/fsmn/FsmnVadModels.hpp"
#include "tests/Rivulet/support/HostileStageInputs.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using Type = platform::MultiArrayDataType;

// The input and output names in the description must match the dictionary keys used in the script,
// since the two are written separately.
testing_support::TorchScriptModel preprocessor() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"features": inputs["waveform"].reshape([1, -1, 1])}
)",
          .description = {.inputs = {{"waveform", Type::float32, {1, -1}}},
                          .outputs = {{"features", Type::float32, {1, -1, 1}}}}};
}

testing_support::TorchScriptModel scorer() {
  return {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"scores": inputs["feats"][:, :, :2]}
)",
          .description = {.inputs = {{"feats", Type::float32, {1, -1, 400}}},
                          .outputs = {{"scores", Type::float32, {1, -1, 2}}}}};
}

void writePair(const std::filesystem::path& folder) {
  testing_support::writeTorchScriptModel(folder / "FsmnVadPreprocessor.mlmodelc", preprocessor());
  testing_support::writeTorchScriptModel(folder / "FsmnVad.mlmodelc", scorer());
}

TEST(FsmnVadModelsTest, AMissingStageIsAVadModelNotFoundNamingItsFile) {
  const testing_support::TemporaryDirectory directory;
  writePair(directory.path());
  // Loading the complete pair first proves that the models are acceptable, so the failures below
  // come from the removed file alone.
  FsmnVadModels::load(directory.path());
  for (const auto& [stage, file] :
       {std::pair{"preprocessor", "FsmnVadPreprocessor"}, std::pair{"scorer", "FsmnVad"}}) {
    SCOPED_TRACE(stage);
    const auto folder = directory / stage;
    writePair(folder);
    // Each round gets its own folder with a full pair and loses exactly one stage. The other stage
    // stays in place, so the error has to name the right one of the two.
    std::filesystem::remove_all(folder / (std::string(file) + ".mlmodelc"));
    try {
      FsmnVadModels::load(folder);
      ADD_FAILURE() << "loaded";
    } catch (const VadError& error) {
      EXPECT_EQ(error.kind(), VadError::Kind::modelNotFound);
      EXPECT_EQ(std::string(error.what()), "VAD model not found: FSMN-VAD " + std::string(stage) + " " +
                                               file + ".mlmodelc (or .mlpackage) in " + folder.string());
    }
  }
}

TEST(FsmnVadModelsTest, AStageDeclaringInputsItIsNotGivenIsRefusedInOneLine) {
  const testing_support::TemporaryDirectory directory;
  // The shared helper receives each stage with the one input it is properly given, the label
  // expected in messages, and two callbacks: one to write a good pair, one to load the folder.
  testing::expectHostileInputsRefused(
      directory.path(), {{"FsmnVadPreprocessor", "waveform"}, {"FsmnVad", "feats"}}, "FSMN-VAD", writePair,
      [](const std::filesystem::path& folder) { FsmnVadModels::load(folder); });
}

}  // namespace
}  // namespace rivulet
