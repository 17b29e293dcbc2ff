/*
 * Checks how CTC model sets are named, found and loaded from disk. The vocabulary and loading
 * tests write their files into temporary folders, so they control exactly what is present.
 * Failures are told apart by the kind of error: a missing file or model is modelNotFound, while a
 * vocabulary that is there but cannot be used is loadingFailed. Both tests change one folder step
 * by step, so the order of their statements matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/vocabulary/spotting/CtcModelVariantInfo.hpp"
#include "Rivulet/vocabulary/spotting/CtcModels.hpp"
#include "tests/Rivulet/support/CtcTestModels.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

void writeText(const std::filesystem::path& file, const std::string& text) {
  std::filesystem::create_directories(file.parent_path());
  // The temporary stream truncates any earlier file and closes at the end of the statement, so a
  // reader called next sees the whole text. Binary mode keeps the bytes as given.
  std::ofstream(file, std::ios::binary) << text;
}

TEST(CtcModelsTest, VariantsHaveExactRawValuesNamesAndFolders) {
  EXPECT_EQ(ctcModelVariantFromRawValue("ctc110m"), CtcModelVariant::ctc110m);
  EXPECT_EQ(ctcModelVariantFromRawValue("ctc06b"), CtcModelVariant::ctc06b);
  // Matching is exact, case and punctuation included, and an unknown value gives nullopt, not a
  // default variant.
  for (const char* other : {"CTC110M", "ctc-110m", "ctc0.6b", ""})
    EXPECT_EQ(ctcModelVariantFromRawValue(other), std::nullopt) << other;
  EXPECT_EQ(ctcModelVariantDisplayName(CtcModelVariant::ctc110m), "Parakeet CTC 110M (hybrid)");
  EXPECT_EQ(ctcModelVariantDisplayName(CtcModelVariant::ctc06b), "Parakeet CTC 0.6B (pure)");
  EXPECT_EQ(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc110m).filename(),
            "parakeet-ctc-110m-coreml");
  EXPECT_EQ(CtcModels::defaultCacheDirectory(CtcModelVariant::ctc06b).filename(), "parakeet-ctc-0.6b-coreml");
  EXPECT_EQ(CtcModels::defaultConfiguration().computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
}

TEST(CtcModelsTest, TheVocabularyTakesDecimalIdsAndRefusesMalformedFiles) {
  testing_support::TemporaryDirectory folder;
  writeText(folder.path() / "vocab.json",
            R"({"0": "<unk>", "+1": "\u2581", "-2": "x", "two": "skipped", "+-3": "no"})");
  const auto vocabulary = CtcModels::readVocabulary(folder.path());
  EXPECT_EQ(vocabulary, (std::map<std::int64_t, std::string>{{-2, "x"}, {0, "<unk>"}, {1, "\u2581"}}));

  // A vocabulary that cannot be read is an error: an empty one would put the blank at 0.
  for (const std::string text : {"[\"a\", \"b\"]", "{\"0\": 1}", "{}", "{\"x\": \"y\"}", "{not json", ""}) {
    writeText(folder.path() / "vocab.json", text);
    try {
      CtcModels::readVocabulary(folder.path());
      ADD_FAILURE() << "loaded " << text;
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(error.kind(), AsrModelsError::Kind::loadingFailed) << text;
      // The message has to name the file, since the kind alone does not say which part of the set
      // failed.
      EXPECT_NE(std::string(error.what()).find("vocab.json"), std::string::npos) << error.what();
    }
  }
  std::filesystem::remove(folder.path() / "vocab.json");
  try {
    CtcModels::readVocabulary(folder.path());
    ADD_FAILURE() << "loaded a missing file";
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsError::Kind::modelNotFound);
  }
}

TEST(CtcModelsTest, ASetLoadsDirectlyFromAnyFolder) {
  testing_support::TemporaryDirectory root;
  const auto folder = testing::writeTinyCtcSet(root.path() / "my-ctc-set");
  EXPECT_TRUE(CtcModels::modelsExist(folder));
  // Must exist before the load, whose messages it collects.
  testing_support::LogCapture logs;
  // The variant is the caller's word: neither the folder's name nor its contents decide it, and
  // the same set is passed as ctc110m further down.
  const CtcModels models = CtcModels::loadDirect(folder, CtcModelVariant::ctc06b);
  EXPECT_TRUE(models.melSpectrogram && models.encoder);
  EXPECT_EQ(models.variant, CtcModelVariant::ctc06b);
  EXPECT_EQ(models.directory, folder);
  EXPECT_EQ(models.blankId(), testing::kCtcBlank);
  const auto lines = logs.messages("CtcModels");
  for (const char* line : {"CTC models loaded with computeUnits: cpuOnly",
                           "Successfully loaded CTC models directly (28 vocab tokens)"})
    EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;

  // Present: download returns the folder without the hub, tokenizer or not.
  std::filesystem::remove(folder / "tokenizer.json");
  // Has to run while both models are still there, because only a complete set is returned without
  // the hub.
  EXPECT_EQ(CtcModels::download(folder, CtcModelVariant::ctc110m), folder);

  // A compiled model is a folder, so it takes remove_all; remove fails on a folder that is not
  // empty.
  std::filesystem::remove_all(folder / "AudioEncoder.mlmodelc");
  EXPECT_FALSE(CtcModels::modelsExist(folder));
  try {
    CtcModels::loadDirect(folder, CtcModelVariant::ctc110m);
    ADD_FAILURE() << "loaded without an encoder";
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsError::Kind::modelNotFound);
    EXPECT_NE(std::string(error.what()).find("AudioEncoder"), std::string::npos);
  }
}

}  // namespace
}  // namespace rivulet
