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

// Each model becomes an empty directory and the vocabulary a small file, and that is enough for
// modelsExist to answer true. The check therefore goes by names on disk; it neither opens a model
// nor needs one that would load.
void touchSet(const std::filesystem::path& folder, const std::vector<std::string>& names,
              bool vocabulary = true) {
  // Creating the subfolders creates the set's folder as well, which has to exist before the
  // vocabulary is written into it.
  for (const auto& name : names) std::filesystem::create_directories(folder / name);
  if (vocabulary) writeFile(folder / "parakeet_vocab.json", R"(["a"])");
}

TEST(AsrModelsStorageTest, PresenceFollowsTheVersionFolderFilesAndVocabulary) {
  testing_support::TemporaryDirectory root;
  const auto v3 = root / "Models" / "parakeet-tdt-0.6b-v3";
  // JointDecisionv3.mlmodelc is the joint that v3 asks for; the 110m set below is filled with
  // JointDecision.mlmodelc instead.
  touchSet(v3, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
  // Both names occur: tdtCtc110m is tried first, and its set is not there yet.
  EXPECT_FALSE(AsrModelsStorage::modelsExist(root / "Models" / "parakeet-tdt-ctc-110m+parakeet-tdt-0.6b-v3"));
  const auto ctc = root / "Models" / "parakeet-tdt-ctc-110m";
  // No encoder is listed because this version's encoder is fused into another model. Adding one
  // here would hide a check that wrongly demanded it.
  touchSet(ctc, {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"});
  EXPECT_TRUE(AsrModelsStorage::modelsExist(v3, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  // The folder is the same as in the int8 check above, so the answer depends on the files that the
  // precision requires, not on the folder alone.
  EXPECT_FALSE(AsrModelsStorage::modelsExist(v3, AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2));
  EXPECT_TRUE(AsrModelsStorage::modelsExist(root / "Models" / "custom"))
      << "an unnamed folder reads as the v3 sibling";
  // The name is matched without regard to case and leads to the catalogue's own spelling, so this
  // also holds on a case-sensitive file system, where no folder in capitals exists.
  EXPECT_TRUE(AsrModelsStorage::modelsExist(root / "Models" / "PARAKEET-TDT-CTC-110M"));
  EXPECT_TRUE(AsrModelsStorage::modelsExist(ctc));
  // All four model directories stay in place; the missing vocabulary alone makes the set
  // incomplete.
  std::filesystem::remove(v3 / "parakeet_vocab.json");
  EXPECT_FALSE(AsrModelsStorage::modelsExist(v3));
  EXPECT_EQ(AsrModelsStorage::setFolder(root / "Models" / "custom", AsrModelVersion::v3), v3);
}

// Each precision's set folder: the int8 variants share the catalogue's folder, float32 has
// one of its own beside it so that both can be installed.
TEST(AsrModelsStorageTest, AFloat32SetHasAFolderOfItsOwn) {
  testing_support::TemporaryDirectory root;
  const struct {
    AsrModelVersion version;
    ParakeetEncoderPrecision precision;
    const char* folder;
  } cases[] = {
      {AsrModelVersion::v3, ParakeetEncoderPrecision::int8, "parakeet-tdt-0.6b-v3"},
      {AsrModelVersion::v3, ParakeetEncoderPrecision::int4, "parakeet-tdt-0.6b-v3"},
      {AsrModelVersion::v3, ParakeetEncoderPrecision::float32, "parakeet-tdt-0.6b-v3-float32"},
      {AsrModelVersion::v2, ParakeetEncoderPrecision::float32, "parakeet-tdt-0.6b-v2-float32"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.folder);
    // Nothing has been created under Models yet, so setFolder works the path out from version and
    // precision: it keeps the parent and replaces the last component.
    EXPECT_EQ(AsrModelsStorage::setFolder(root / "Models" / "custom", each.version, each.precision),
              root / "Models" / each.folder);
  }
  const std::vector<std::string> v3Models{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
                                          "JointDecisionv3.mlmodelc"};
  const auto models = root / "Models";
  touchSet(models / "parakeet-tdt-0.6b-v3", v3Models);
  // The int8 set is complete at this point, yet it must not pass for a float32 one.
  EXPECT_FALSE(
      AsrModelsStorage::modelsExist(models / "x", AsrModelVersion::v3, ParakeetEncoderPrecision::float32));
  touchSet(models / "parakeet-tdt-0.6b-v3-float32", v3Models);
  // With only the float32 folder left, the next two checks show that neither precision falls back
  // to the other's folder.
  std::filesystem::remove_all(models / "parakeet-tdt-0.6b-v3");
  EXPECT_TRUE(
      AsrModelsStorage::modelsExist(models / "x", AsrModelVersion::v3, ParakeetEncoderPrecision::float32));
  EXPECT_FALSE(
      AsrModelsStorage::modelsExist(models / "x", AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  EXPECT_EQ(parakeetEncoderPrecision("float32"), ParakeetEncoderPrecision::float32);
  // Both sets name their encoder file alike, so only the folder tells them apart.
  EXPECT_EQ(encoderFileName(ParakeetEncoderPrecision::float32), "Encoder.mlmodelc")
      << "the int8 set's file name";
}

}  // namespace
}  // namespace rivulet
