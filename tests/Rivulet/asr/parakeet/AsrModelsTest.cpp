// The model set's versions, vocabulary file and errors.
#include <gtest/gtest.h>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace rivulet {
namespace {

// These values have to agree with the model files of each version: a wrong blank id or file name
// would only show up once a real set is loaded or decoded.
TEST(AsrModelsTest, VersionsCarryTheirNumbersAndFiles) {
  using namespace asr_model_version;
  EXPECT_EQ(blankId(AsrModelVersion::v2), 1024);
  EXPECT_EQ(blankId(AsrModelVersion::v3), 8192);
  EXPECT_EQ(blankId(AsrModelVersion::tdtJa), 3072);
  EXPECT_EQ(decoderLayers(AsrModelVersion::tdtCtc110m), 1);
  EXPECT_EQ(encoderHiddenSize(AsrModelVersion::tdtCtc110m), 512);
  // A fused encoder is the reason why the required names further down hold no encoder file for
  // this version.
  EXPECT_TRUE(hasFusedEncoder(AsrModelVersion::tdtCtc110m));
  EXPECT_EQ(jointFile(AsrModelVersion::v3), "JointDecisionv3.mlmodelc");
  EXPECT_EQ(jointFile(AsrModelVersion::tdtJa), "Jointerv2.mlmodelc");
  EXPECT_EQ(decoderFile(AsrModelVersion::tdtJa), "Decoderv2.mlmodelc");
  EXPECT_EQ(vocabularyFile(AsrModelVersion::tdtJa), "vocab.json");
  EXPECT_EQ(vocabularyFile(AsrModelVersion::v2), "parakeet_vocab.json");
  // Ties each version to its repository and to the folder its files are cached in. A new version
  // needs a row here as well as its file names above.
  const struct {
    AsrModelVersion version;
    Repo repository;
    const char* folder;
  } repositories[] = {{AsrModelVersion::v2, Repo::parakeetV2, "parakeet-tdt-0.6b-v2"},
                      {AsrModelVersion::v3, Repo::parakeetV3, "parakeet-tdt-0.6b-v3"},
                      {AsrModelVersion::tdtCtc110m, Repo::parakeetTdtCtc110m, "parakeet-tdt-ctc-110m"},
                      {AsrModelVersion::tdtJa, Repo::parakeetJa, "parakeet-ja"}};
  for (const auto& r : repositories) {
    EXPECT_EQ(repository(r.version), r.repository) << caseName(r.version);
    // Only the last path component is compared, since the directories above it depend on the
    // machine and the user.
    EXPECT_EQ(AsrModels::defaultCacheDirectory(r.version).filename(), r.folder);
  }
  // int4 is passed on purpose: with a fused encoder there is no separate file for the precision to
  // choose, so the set stays at three names.
  EXPECT_EQ(requiredModelNames(AsrModelVersion::tdtCtc110m, ParakeetEncoderPrecision::int4),
            makeNameSet({"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"}));
  // Here the precision does count, but it changes the encoder's name alone; the other three files
  // are shared by the precisions.
  EXPECT_EQ(requiredModelNames(AsrModelVersion::v3, ParakeetEncoderPrecision::int4),
            makeNameSet({"Preprocessor.mlmodelc", "EncoderInt4.mlmodelc", "Decoder.mlmodelc",
                         "JointDecisionv3.mlmodelc"}));
  // The overload without arguments names the plain JointDecision.mlmodelc, so its result differs
  // from the v3 list above and cannot stand in for it.
  EXPECT_EQ(AsrModels::requiredModelNames(), makeNameSet({"Preprocessor.mlmodelc", "Encoder.mlmodelc",
                                                          "Decoder.mlmodelc", "JointDecision.mlmodelc"}));
}

TEST(AsrModelsTest, ReadsBothVocabularyFormsAndRejectsOthers) {
  testing_support::TemporaryDirectory folder;
  struct Case {
    const char* contents;
    // No value means that loading must throw, and error then holds the exact message; with a
    // value, error stays null and is not read.
    std::optional<Vocabulary> expected;
    const char* error;
  };
  // In an array the position is the id. In an object the key is, so "7" gives id 7 and the key
  // "x", which is no number, is skipped without an error. A value that is not a string refuses the
  // whole file. An empty array is a valid, empty vocabulary. JSON of the wrong shape and text that
  // is not JSON end in different messages.
  const Case cases[] = {
      {R"(["a", "b", "c"])", Vocabulary{{0, "a"}, {1, "b"}, {2, "c"}}, nullptr},
      {R"({"0": "a", "x": "b", "7": "\u2581c"})", Vocabulary{{0, "a"}, {7, "\u2581c"}}, nullptr},
      {"[]", Vocabulary{}, nullptr},
      {R"({"0": 5})", std::nullopt, "Failed to load ASR models: Vocabulary file has unexpected format"},
      {R"("text")", std::nullopt, "Failed to load ASR models: Vocabulary file has unexpected format"},
      {"{not json", std::nullopt, "Failed to load ASR models: Vocabulary parsing failed"},
  };
  for (const Case& c : cases) {
    // Every case writes the same file name, so each load sees only its own contents.
    testing_support::writeFile(folder / "parakeet_vocab.json", c.contents);
    if (c.expected) {
      EXPECT_EQ(AsrModels::loadVocabulary(folder.path(), AsrModelVersion::v3), *c.expected) << c.contents;
      continue;
    }
    try {
      AsrModels::loadVocabulary(folder.path(), AsrModelVersion::v3);
      // ADD_FAILURE records the failure without throwing, so the catch below does not see it and
      // the remaining cases still run.
      ADD_FAILURE() << "expected an error for " << c.contents;
    } catch (const AsrModelsError& error) {
      EXPECT_EQ(error.kind(), AsrModelsError::Kind::loadingFailed);
      EXPECT_STREQ(error.what(), c.error);
    }
  }
  // The folder still holds parakeet_vocab.json from the loop. The Japanese set looks for
  // vocab.json, so the file counts as missing, which is a different kind from one that cannot be
  // read.
  try {
    AsrModels::loadVocabulary(folder.path(), AsrModelVersion::tdtJa);
    FAIL() << "expected modelNotFound";
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(error.kind(), AsrModelsError::Kind::modelNotFound);
    // The message carries the full path of the file that was looked for, not just its folder.
    EXPECT_EQ(error.errorDescription(),
              "ASR model 'vocab.json' not found at: " + (folder / "vocab.json").string());
  }
}

TEST(AsrModelsTest, ErrorMessagesAndConfigurations) {
  EXPECT_STREQ(AsrModelsError::downloadFailed("x").what(), "Failed to download ASR models: x");
  EXPECT_STREQ(AsrModelsError::modelCompilationFailed("bad").what(),
               "Failed to compile ASR models: bad. Try deleting the models and re-downloading.");
  EXPECT_EQ(AsrModels::defaultConfiguration().computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
  EXPECT_TRUE(AsrModels::defaultConfiguration().allowLowPrecisionAccumulationOnGPU);
  testing_support::ScopedEnvironment environment;
  // While CI is set the choice drops to the CPU alone, and the low-precision accumulation that the
  // default configuration allows is switched off.
  environment.set("CI", "");
  const auto onCi = AsrModels::optimizedConfiguration(false);
  EXPECT_EQ(onCi.computeUnits, platform::ComputeUnits::cpuOnly);
  EXPECT_FALSE(onCi.allowLowPrecisionAccumulationOnGPU);
  // An empty optional takes the variable out of the environment again, and the compute units are
  // those of the default configuration.
  environment.set("CI", std::nullopt);
  EXPECT_EQ(AsrModels::optimizedConfiguration(true).computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
}

}  // namespace
}  // namespace rivulet
