// Where a Parakeet model set lives on disk and whether it is there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/parakeet/AsrModelsStorage.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing_support::writeFile;

void touchSet(const std::filesystem::path& folder, const std::vector<std::string>& names,
              bool vocabulary = true) {
  for (const auto& name : names) std::filesystem::create_directories(folder / name);
  if (vocabulary) writeFile(folder / "parakeet_vocab.json", R"(["a"])");
}

TEST(AsrModelsStorageTest, PresenceFollowsTheVersionFolderFilesAndVocabulary) {
  testing_support::TemporaryDirectory root;
  const auto v3 = root / "Models" / "parakeet-tdt-0.6b-v3";
  touchSet(v3, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
  // Both names occur: tdtCtc110m is tried first, and its set is not there yet.
  EXPECT_FALSE(AsrModelsStorage::modelsExist(root / "Models" / "parakeet-tdt-ctc-110m+parakeet-tdt-0.6b-v3"));
  const auto ctc = root / "Models" / "parakeet-tdt-ctc-110m";
  touchSet(ctc, {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"});
  EXPECT_TRUE(AsrModelsStorage::modelsExist(v3, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  EXPECT_FALSE(AsrModelsStorage::modelsExist(v3, AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2));
  EXPECT_TRUE(AsrModelsStorage::modelsExist(root / "Models" / "custom"))
      << "an unnamed folder reads as the v3 sibling";
  EXPECT_TRUE(AsrModelsStorage::modelsExist(root / "Models" / "PARAKEET-TDT-CTC-110M"));
  EXPECT_TRUE(AsrModelsStorage::modelsExist(ctc));
  std::filesystem::remove(v3 / "parakeet_vocab.json");
  EXPECT_FALSE(AsrModelsStorage::modelsExist(v3));
  EXPECT_EQ(AsrModelsStorage::setFolder(root / "Models" / "custom", AsrModelVersion::v3), v3);
}

}  // namespace
}  // namespace rivulet
