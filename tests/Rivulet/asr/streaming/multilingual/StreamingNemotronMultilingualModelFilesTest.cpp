/*
 * Checks how the multilingual recognizer finds, downloads, configures and shares its model files,
 * mostly through its static helpers. A language picks a folder group, a download fills that folder
 * and marks it complete, and a package in a folder is compiled to the form that gets loaded.
 * preloadShared then turns a folder into a set that several recognizers can adopt. Files live in
 * temporary or test folders, and the hub is a test one that records requests, so a test can tell a
 * cached answer from a fetched one. Warnings are checked by searching captured log messages.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "platform/core/Files.hpp"
#include "tests/Rivulet/asr/streaming/multilingual/MultilingualFakeModels.hpp"
#include "tests/Rivulet/support/HubTestEnvironment.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using namespace multilingual_test;
using platform::MultiArrayDataType;
using Recognizer = StreamingNemotronMultilingualAsrManager;
using testing_support::ScopedEnvironment;
using testing_support::TemporaryDirectory;
using testing_support::writeFile;

const char* const kRepo = "RivuletLabs/Nemotron-3.5-ASR-Streaming-Multilingual-0.6b-CoreML";

// Looks for text anywhere inside a message, so callers can leave out parts that vary, such as the
// reason for a failed download.
bool anyMessage(const std::vector<std::string>& messages, const std::string& text) {
  return std::any_of(messages.begin(), messages.end(),
                     [&](const std::string& message) { return message.find(text) != std::string::npos; });
}

// Locating a bundle has a lasting effect: when just the package exists, it is compiled and the
// result is written next to it. Later calls find that result first.
TEST(StreamingNemotronMultilingualModelFilesTest, APackageIsCompiledOnceAndKeptBesideIt) {
  TemporaryDirectory folder;
  const AppLogger logger("NemotronMultilingualStreaming");
  testing_support::writeTorchScriptModel(
      folder.path() / "encoder.mlpackage",
      {.source = R"(
def forward(self, inputs: Dict[str, Tensor]) -> Dict[str, Tensor]:
    return {"y": inputs["x"]}
)",
       .description = {.inputs = {{"x", MultiArrayDataType::float32, {1}}},
                       .outputs = {{"y", MultiArrayDataType::float32, {1}}}}});
  const auto compiled =
      Recognizer::locateModelBundle(folder.path(), "encoder.mlmodelc", "encoder.mlpackage", logger);
  EXPECT_EQ(compiled, folder.path() / "encoder.mlmodelc");
  EXPECT_TRUE(std::filesystem::exists(compiled / "model.pt"));
  // The second call returns the same path either way, so the unchanged write time is what shows
  // that nothing was compiled again.
  const auto writeTime = std::filesystem::last_write_time(compiled / "model.pt");
  EXPECT_EQ(Recognizer::locateModelBundle(folder.path(), "encoder.mlmodelc", "encoder.mlpackage", logger),
            compiled);
  EXPECT_EQ(std::filesystem::last_write_time(compiled / "model.pt"), writeTime);

  // The same missing model is an empty result for the optional lookup but an error naming both
  // file names and the folder for the required one.
  EXPECT_EQ(Recognizer::locateOptionalModelBundle(folder.path(), "joint.mlmodelc", "joint.mlpackage", logger),
            std::nullopt);
  try {
    Recognizer::locateModelBundle(folder.path(), "joint.mlmodelc", "joint.mlpackage", logger);
    FAIL();
  } catch (const ASRError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR processing failed: Could not find joint.mlmodelc or joint.mlpackage in " +
                  folder.path().string());
  }
}

// An override that is recognized yields a fresh configuration with just the compute units set,
// while an unset or unknown value hands back the base.
TEST(StreamingNemotronMultilingualModelFilesTest, ComputeUnitsComeFromTheEnvironment) {
  testing_support::LogCapture log;
  const AppLogger logger("NemotronMultilingualStreaming");
  platform::ModelConfiguration base;
  // These values differ from a fresh configuration's, so the checks can tell the base from a new
  // object. The units alone could not: "cpu_and_ne" names the same ones as the base.
  base.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
  base.allowLowPrecisionAccumulationOnGPU = true;
  base.threadCount = 3;
  // Case does not matter, but the whole string has to match: " ALL" with its leading space is
  // unknown. "CPU" is a short form of "cpu_only", whereas "GPU" has no such meaning and is ignored
  // with a warning.
  const std::vector<std::pair<std::optional<std::string>, std::optional<platform::ComputeUnits>>> cases{
      {std::nullopt, std::nullopt},
      {"cpu_and_gpu", platform::ComputeUnits::cpuAndGPU},
      {"CPU", platform::ComputeUnits::cpuOnly},
      {"Cpu_Only", platform::ComputeUnits::cpuOnly},
      {"ALL", platform::ComputeUnits::all},
      {"cpu_and_ne", platform::ComputeUnits::cpuAndNeuralEngine},
      {" ALL", std::nullopt},
      {"GPU", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [value, units] : cases) {
    ScopedEnvironment environment;
    environment.set("RIVULET_JOINT_CU", value);
    const auto configuration = Recognizer::computeUnitOverride("RIVULET_JOINT_CU", base, logger);
    if (!units) {
      EXPECT_EQ(configuration.threadCount, 3) << value.value_or("unset");  // the base itself
      continue;
    }
    EXPECT_EQ(configuration.computeUnits, *units) << *value;
    EXPECT_FALSE(configuration.allowLowPrecisionAccumulationOnGPU) << *value;  // nothing else carried over
    EXPECT_EQ(configuration.threadCount, 0) << *value;
  }
  const auto messages = log.messages("NemotronMultilingualStreaming");
  EXPECT_TRUE(anyMessage(messages, "Unknown value for RIVULET_JOINT_CU: GPU; ignoring"));
  EXPECT_TRUE(anyMessage(messages, "Unknown value for RIVULET_JOINT_CU: ; ignoring"));
}

// A backing is a buffer allocated once and written by each prediction, so its size must be known
// beforehand. Outputs that return as input to the next call are left out, since the call would
// otherwise write over what it is reading.
TEST(StreamingNemotronMultilingualModelFilesTest, OnlyFixedNonLoopbackOutputsGetBackings) {
  const auto model = [](std::vector<platform::FeatureDescription> outputs) {
    return testing_support::FakeModel({.outputs = std::move(outputs)}, nullptr);
  };
  EXPECT_FALSE(Recognizer::makePredictionOptions(nullptr));
  // Each output fails for its own reason: h_out is fed back, logits has an open dimension (-1) and
  // encoded has a zero one. With nothing left to back, no options are returned at all.
  auto none = model({{"h_out", MultiArrayDataType::float32, {2, 1, 640}},
                     {"logits", MultiArrayDataType::float32, {1, -1}},
                     {"encoded", MultiArrayDataType::float32, {1, 0, 2}}});
  EXPECT_FALSE(Recognizer::makePredictionOptions(&none));
  auto some = model({{"cache_len_out", MultiArrayDataType::int32, {1}},
                     {"token_id", MultiArrayDataType::int32, {1}},
                     {"logits", MultiArrayDataType::float32, {1, 1, 1, 21}}});
  const auto options = Recognizer::makePredictionOptions(&some);
  ASSERT_TRUE(options);
  // cache_len_out has a fixed shape but is fed back, so two of the three outputs get a backing.
  EXPECT_EQ(options->outputBackings.size(), 2u);
  EXPECT_EQ(options->outputBackings.at("logits").shape(), (std::vector<std::int64_t>{1, 1, 1, 21}));
  EXPECT_EQ(options->outputBackings.at("token_id").dataType(), MultiArrayDataType::int32);
}

// The folder group follows from the start of the code, whatever its case and whether "-", "_" or
// nothing follows. It is not a matter of script: "nl" belongs to the multilingual group, as does a
// code that is not listed.
TEST(StreamingNemotronMultilingualModelFilesTest, LanguageGroupsAndDefectiveTokenizers) {
  for (const char* code : {"en", "EN-us", "pt_BR", "de", "it", "es-419", "english"})
    EXPECT_EQ(Recognizer::languageDirectory(code), "latin") << code;
  for (const char* code : {"zh", "ja", "ru", "nl", ""})
    EXPECT_EQ(Recognizer::languageDirectory(code), "multilingual") << code;

  TemporaryDirectory folder;
  // vocab_size is also the id of the blank token, so 13087 is the one key that may map to
  // "<blank>".
  writeFile(folder.path() / "metadata.json", R"({"vocab_size": 13087})");
  // A file counts as corrupt when a key that reads as a number other than 13087 maps to "<blank>";
  // "+5" reads as 5. A key such as "x" is passed over. An array, text that is not JSON, or an
  // object holding a value that is not a string gives false: the check reports this one defect,
  // not whether the file is usable.
  const std::vector<std::pair<std::string, bool>> cases{
      {R"({"13087": "<blank>", "1": "a"})", false},
      {R"({"13087": "<blank>", "5": "<blank>"})", true},
      {R"({"+5": "<blank>"})", true},
      {R"({"x": "<blank>"})", false},
      {R"(["<blank>"])", false},
      {R"({"5": "<blank>", "6": 7})", false},
      {"not json", false},
  };
  for (const auto& [tokenizer, corrupt] : cases) {
    writeFile(folder.path() / "tokenizer.json", tokenizer);
    EXPECT_EQ(Recognizer::tokenizerHasCorruptBlankEntry(folder.path() / "tokenizer.json",
                                                        folder.path() / "metadata.json"),
              corrupt)
        << tokenizer;
  }
  // This tokenizer would be corrupt beside the metadata above, but without metadata there is no
  // blank id to compare with, and the answer is false.
  writeFile(folder.path() / "tokenizer.json", R"({"5": "<blank>"})");
  EXPECT_FALSE(
      Recognizer::tokenizerHasCorruptBlankEntry(folder.path() / "tokenizer.json", folder.path() / "none"));
}

// Takes one variant folder through its life: fetched, served from the cache, completed after an
// interruption, its tokenizer repaired, and finally used offline. The steps build on each other's
// files, so their order matters.
TEST(StreamingNemotronMultilingualModelFilesTest, AVariantIsDownloadedWholeAndOnlyACompleteCopyCounts) {
  testing::HubTestEnvironment env;
  const std::string sound = R"({"13087": "<blank>", "1": "a"})";
  env.hub.addFile(kRepo, "latin/1120ms/metadata.json", "{}");
  env.hub.addFile(kRepo, "latin/1120ms/tokenizer.json", sound);
  env.hub.addFile(kRepo, "latin/1120ms/encoder.mlmodelc/model.json", "{}");
  env.hub.addFile(kRepo, "latin/1120ms/encoder.mlpackage/model.json", "{}");
  // Gives the other group a folder on the hub too, which "ja" asks for at the end.
  env.hub.addFile(kRepo, "multilingual/1120ms/metadata.json", "{}");
  const auto models = env.folder / "models";
  const auto variant = models / "nemotron-multilingual" / "latin" / "1120ms";

  int progressCalls = 0;
  EXPECT_EQ(
      Recognizer::downloadVariant("en-US", 1120, models, [&](const DownloadProgress&) { ++progressCalls; }),
      variant);
  EXPECT_TRUE(std::filesystem::exists(variant / "encoder.mlmodelc" / "model.json"));
  // The hub offers the encoder in both forms; the compiled one is enough, so the package is not
  // fetched.
  EXPECT_FALSE(std::filesystem::exists(variant / "encoder.mlpackage"));
  EXPECT_GT(progressCalls, 0);

  // Cached: no request and no progress.
  env.hub.clearRequests();
  progressCalls = 0;
  // "fr" belongs to the same group as "en-US", so the copy fetched for one language serves the
  // other.
  EXPECT_EQ(
      Recognizer::downloadVariant("fr", 1120, models, [&](const DownloadProgress&) { ++progressCalls; }),
      variant);
  EXPECT_TRUE(env.hub.requests().empty());
  EXPECT_EQ(progressCalls, 0);

  // An interrupted download (metadata there, a model missing, no completion mark) is
  // completed instead of being taken as cached.
  std::filesystem::remove(variant / Recognizer::kCompleteMarker);
  std::filesystem::remove_all(variant / "encoder.mlmodelc");
  Recognizer::downloadVariant("de", 1120, models, nullptr);
  EXPECT_TRUE(std::filesystem::exists(variant / "encoder.mlmodelc" / "model.json"));
  EXPECT_TRUE(std::filesystem::exists(variant / Recognizer::kCompleteMarker));

  // A cached tokenizer mapping "<blank>" to a wrong id is fetched again.
  writeFile(variant / "tokenizer.json", R"({"13087": "<blank>", "5": "<blank>"})");
  Recognizer::downloadVariant("en", 1120, models, nullptr);
  EXPECT_EQ(platform::files::read(variant / "tokenizer.json"), sound);
  EXPECT_FALSE(std::filesystem::exists(variant / "tokenizer.json.corrupt"));

  // Offline, the repair keeps the cached copy.
  const std::string defective = R"({"5": "<blank>"})";
  writeFile(variant / "tokenizer.json", defective);
  ModelHub::setOfflineMode(true);
  // A failed repair is logged but not thrown: the call still returns the folder, and the old file
  // must not be lost in the attempt.
  EXPECT_EQ(Recognizer::downloadVariant("en", 1120, models, nullptr), variant);
  EXPECT_EQ(platform::files::read(variant / "tokenizer.json"), defective);
  EXPECT_TRUE(anyMessage(env.logs.messages("NemotronMultilingualStreaming"),
                         "Could not re-download tokenizer.json ("));
  // and a variant never downloaded is an error.
  EXPECT_THROW(Recognizer::downloadVariant("ja", 1120, models, nullptr), std::exception);
}

// Unlike loading a folder directly, preloading rejects a set that cannot decode, before any audio
// arrives.
TEST(StreamingNemotronMultilingualModelFilesTest, ASharedSetIsCheckedForADecodePath) {
  struct Case {
    std::set<std::string> files;
    std::string error;  // empty: loads
    std::string fused;
  };
  // When several fused models are present, just the preferred one is loaded. The batched joint is
  // an extra that needs the bare decoder and joint beside it: with decoder_joint alone it is an
  // error, with the pair it loads and no fused model is set.
  const std::vector<Case> cases{
      {{"encoder", "decoder_joint_argmax", "decoder_joint_noencproj", "decoder_joint"},
       "",
       "decoder_joint_argmax"},
      {{"encoder", "decoder_joint", "decoder"}, "", "decoder_joint"},
      {{"encoder", "decoder"}, "No decode path in ", ""},
      {{"encoder", "decoder_joint", "joint_noencproj_batched"},
       "Speculative decoding asset joint_noencproj_batched present",
       ""},
      {{"encoder", "decoder", "joint", "joint_noencproj_batched"}, "", ""},
      {{"decoder", "joint"}, "Neither encoder.mlmodelc nor encoder.mlpackage found in ", ""},
  };
  for (const Case& c : cases) {
    MultilingualModels models(c.files);
    try {
      const auto set = Recognizer::preloadShared(models.folder(), std::nullopt, models.files.loader());
      EXPECT_TRUE(c.error.empty()) << c.error;
      EXPECT_EQ(set.mlConfiguration.computeUnits, platform::ComputeUnits::cpuAndNeuralEngine);
      EXPECT_EQ(set.decoderJointArgmax != nullptr, c.fused == "decoder_joint_argmax");
      EXPECT_EQ(set.decoderJoint != nullptr, c.fused == "decoder_joint");
      EXPECT_FALSE(set.decoderJointNoEncProj);
    } catch (const ASRError& error) {
      EXPECT_NE(std::string(error.what()).find(c.error), std::string::npos) << error.what();
      // Needed besides the search above: an empty expected error is found in every message, so an
      // unexpected exception would otherwise pass.
      EXPECT_FALSE(c.error.empty()) << error.what();
    }
  }
  MultilingualModels noTokenizer;
  std::filesystem::remove(noTokenizer.folder() / "tokenizer.json");
  EXPECT_THROW(Recognizer::preloadShared(noTokenizer.folder(), std::nullopt, noTokenizer.files.loader()),
               std::exception);
}

// Two recognizers adopt one set and then process different amounts of audio, which shows that the
// models are common while chunk position and text belong to each recognizer.
TEST(StreamingNemotronMultilingualModelFilesTest, RecognizersAdoptingOneSetShareModelsButNotStreams) {
  MultilingualModels models({"encoder", "decoder_joint_argmax"});
  models.replace("joint_noencproj_batched",
                 {.inputs = {{"encoder_proj", MultiArrayDataType::float32, {1, 4, 640}}}});
  // The batched joint is accepted only with a bare decoder and joint, so both are added although
  // the fused model does the decoding.
  models.replace("decoder", {});
  models.replace("joint", {});
  models.script = [](int chunk, int frame) {
    return frame == 0 ? std::vector<int>{1 + chunk} : std::vector<int>{};
  };
  const auto set = Recognizer::preloadShared(models.folder(), std::nullopt, models.files.loader());
  const int loads = models.files.loads;
  Recognizer first, second;
  // Set before adoption to show that adopting replaces it: the prompt id is 101 afterwards, not 7.
  first.setPromptId(7);
  first.loadFromShared(set);
  second.loadFromShared(set);
  EXPECT_EQ(models.files.loads, loads);  // adoption loads nothing
  EXPECT_EQ(first.promptId(), 101);
  EXPECT_EQ(first.jointNoEncProjBatchedK(), 4);
  // The first recognizer is two chunks in before the second starts. With a shared stream the
  // second would not begin again at "w1".
  first.process(std::vector<float>(2 * kChunk));
  second.process(std::vector<float>(kChunk));
  EXPECT_EQ(first.finish(), "w1 w2");
  EXPECT_EQ(second.finish(), "w1");
}

}  // namespace
}  // namespace rivulet
