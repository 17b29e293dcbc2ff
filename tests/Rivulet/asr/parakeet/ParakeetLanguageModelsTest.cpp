// The per-language Parakeet loader: vocabulary layouts, the encoder choice, the presence
// check, and a load and a download through the model hub of a set whose files the test
// hub serves.
#include <gtest/gtest.h>

#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/asr/parakeet/ParakeetLanguageModels.hpp"
#include "tests/Rivulet/hub/CompiledParakeetFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

using testing_support::TemporaryDirectory;
using testing_support::writeFile;
using Vocabulary = std::unordered_map<std::int64_t, std::string>;
using Choice = std::pair<std::string, std::string>;

// A set without a joint model, an int8 encoder or a full-precision encoder; the tests switch these
// on one by one. The vocabulary is called tokens.json so that the file name has to come from this
// configuration.
ParakeetLanguageModelConfig threeModels() {
  return {.blankId = 1024,
          .repo = Repo::parakeetV3,
          .displayName = "Tiny Parakeet",
          .logCategory = "TinyParakeet",
          .preprocessorFile = "Preprocessor.mlmodelc",
          .encoderFile = "Encoder.mlmodelc",
          .decoderFile = "Decoder.mlmodelc",
          .vocabularyFile = "tokens.json"};
}

TEST(ParakeetLanguageModelsTest, VocabularyIsAnArrayOrAnObjectOfPieces) {
  // An array numbers its pieces by position and an object by its keys, where "z" is skipped
  // because it is no number. One value that is not a string refuses the whole file rather than
  // that entry, so no vocabulary with holes is returned.
  const struct {
    const char* json;
    std::optional<Vocabulary> vocabulary;  // none: the layout is refused
  } cases[] = {
      {R"(["a", "b"])", Vocabulary{{0, "a"}, {1, "b"}}},
      {R"({"0": "a", "7": "b", "z": "c"})", Vocabulary{{0, "a"}, {7, "b"}}},
      {"42", std::nullopt},
      {R"({"0": "a", "1": 2})", std::nullopt},
      {R"(["a", 2])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& row : cases) {
    // A new folder for each row keeps a file from an earlier row from answering for this one.
    const TemporaryDirectory folder;
    writeFile(folder / "tokens.json", row.json);
    if (row.vocabulary) {
      EXPECT_EQ(ParakeetLanguageModels::loadVocabulary(threeModels(), folder.path()), *row.vocabulary)
          << row.json;
      continue;
    }
    try {
      ParakeetLanguageModels::loadVocabulary(threeModels(), folder.path());
      ADD_FAILURE() << row.json;
    } catch (const AsrModelsError& error) {
      // Broken JSON and JSON of the wrong shape are reported alike here, with a single message for
      // every refused row.
      EXPECT_EQ(error.kind(), AsrModelsError::Kind::loadingFailed);
      EXPECT_STREQ(
          error.what(),
          "Failed to load ASR models: Failed to parse vocab.json - expected array or dictionary format");
    }
  }
  // A file that is not there is its own kind of error, so a caller can tell an absent set from a
  // damaged one.
  const TemporaryDirectory empty;
  try {
    ParakeetLanguageModels::loadVocabulary(threeModels(), empty.path());
    ADD_FAILURE();
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsError::Kind::modelNotFound);
    EXPECT_NE(std::string(error.what()).find("'vocab.json'"), std::string::npos) << error.what();
  }
}

TEST(ParakeetLanguageModelsTest, EncoderChoiceAndPresence) {
  ParakeetLanguageModelConfig config = threeModels();
  // The int8 preference has no effect while the configuration offers no int8 encoder; the choice
  // is then labelled "default".
  EXPECT_EQ(ParakeetLanguageModels::encoderChoice(config, true), Choice("Encoder.mlmodelc", "default"));
  config.hasInt8Encoder = true;
  EXPECT_EQ(ParakeetLanguageModels::encoderChoice(config, true).second, "int8");
  // The label follows the precision asked for, even though the file falls back to the ordinary
  // encoder.
  EXPECT_EQ(ParakeetLanguageModels::encoderChoice(config, false),
            Choice("Encoder.mlmodelc", "fp32"));  // no full-precision file
  config.encoderFp32File = "EncoderFp32.mlmodelc";
  EXPECT_EQ(ParakeetLanguageModels::encoderChoice(config, false).first, "EncoderFp32.mlmodelc");

  const TemporaryDirectory folder;
  // Plain directories stand in for all files, the vocabulary included: the presence check asks
  // only whether the names exist.
  for (const char* name : {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "tokens.json"})
    std::filesystem::create_directories(folder / name);
  EXPECT_FALSE(ParakeetLanguageModels::modelsExist(config, folder.path()));  // no encoder at all
  // For a configuration with two encoder files, either one is enough; Encoder.mlmodelc is still
  // missing here.
  std::filesystem::create_directories(folder / "EncoderFp32.mlmodelc");
  EXPECT_TRUE(ParakeetLanguageModels::modelsExist(config, folder.path()));
  EXPECT_FALSE(ParakeetLanguageModels::modelsExist(threeModels(), folder.path()));  // needs Encoder itself
  // Naming a joint file makes it a required one, so the same folder is no longer complete.
  config.jointFile = "Joint.mlmodelc";
  EXPECT_FALSE(ParakeetLanguageModels::modelsExist(config, folder.path()));
}

using ParakeetLanguageModelsHubTest = testing::CompiledParakeetTest;

TEST_F(ParakeetLanguageModelsHubTest, LoadsThroughTheHubAndSkipsADownloadOfACompleteSet) {
  fillCache();
  // The configuration reads its pieces from tokens.json, so the test adds that file to the folder
  // before loading.
  writeFile(repoFolder / "tokens.json", R"(["<unk>", "\u2581a"])");
  const ParakeetLanguageModels models =
      ParakeetLanguageModels::load(threeModels(), repoFolder, true, std::nullopt, {});
  EXPECT_NE(models.preprocessor, nullptr);
  EXPECT_NE(models.encoder, nullptr);
  EXPECT_NE(models.decoder, nullptr);
  // The joint stays null because the configuration names none; a caller has to expect that for
  // such a set.
  EXPECT_EQ(models.joint, nullptr);
  EXPECT_EQ(models.vocabulary, (Vocabulary{{0, "<unk>"}, {1, "\u2581a"}}));
  EXPECT_EQ(models.blankId, 1024);
  EXPECT_EQ(models.configuration.computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
  // The word in brackets in this log line is the label that encoderChoice returns next to the file
  // name.
  const auto logs = env.logs.messages("TinyParakeet");
  EXPECT_NE(std::find(logs.begin(), logs.end(), "Loaded preprocessor, encoder (default), decoder"),
            logs.end());

  // Forgets the requests made so far, so that the check below speaks for the download call alone.
  env.hub.clearRequests();
  // All four files are there, so download returns the folder it was given and asks the hub for
  // nothing.
  EXPECT_EQ(ParakeetLanguageModels::download(threeModels(), repoFolder, true, false, false, {}), repoFolder);
  EXPECT_TRUE(env.hub.requests().empty());
  const auto after = env.logs.messages("TinyParakeet");
  EXPECT_EQ(after.back(), "Tiny Parakeet models already present at: " + repoFolder.string());
}

}  // namespace
}  // namespace rivulet
