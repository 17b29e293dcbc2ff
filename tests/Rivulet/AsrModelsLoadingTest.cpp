// Finding, downloading and loading a Parakeet model set through the hub's per-model steps.
#include <gtest/gtest.h>

#include "Rivulet/AsrManager.hpp"
#include "Rivulet/AsrModels.hpp"
#include "Rivulet/AsrModelsError.hpp"
#include "Rivulet/AudioWAV.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/parakeet/ParakeetTestModels.hpp"

namespace rivulet {
namespace {

using platform::ComputeUnits;
using testing_support::writeFile;

// A hub that records its steps, answers a fake model for every name it has and fetches a
// fixed vocabulary.
class ScriptedHub : public AsrModelsHub {
 public:
  // Each request is kept in arrival order, a failed one included, so tests can check both what was
  // asked for and what was never asked.
  std::vector<Step> steps;
  // Names listed here are left out of the answer without an error, so it is up to the loading code
  // to notice the gap.
  std::set<std::string> missing;
  bool failing = false;
  std::vector<std::string> fetched;

  std::map<std::string, std::shared_ptr<platform::Model>> loadModels(const Step& step, const ProgressHandler&,
                                                                     std::stop_token) override {
    // Recording comes before the failure check: a hub that is offline still shows the one step
    // that reached it, which the downloadAndLoad case at the end counts.
    steps.push_back(step);
    if (failing) throw AsrModelsError::downloadFailed("offline");
    std::map<std::string, std::shared_ptr<platform::Model>> models;
    for (const auto& name : step.modelNames) {
      if (missing.contains(name)) continue;
      models[name] = std::make_shared<testing_support::FakeModel>(
          platform::ModelDescription{}, [](const platform::FeatureProvider&, auto*) { return platform::FeatureDictionary{}; });
    }
    return models;
  }
  std::string fetchFile(const AsrRepository& repository, const std::string& fileName, std::stop_token) override {
    fetched.push_back(repository.name + "/" + fileName);
    return R"(["a", "b"])";
  }

  // Reduces each step to its first model name and its compute units. front() requires that no step
  // arrives with an empty name list.
  std::vector<std::pair<std::string, ComputeUnits>> calls() const {
    std::vector<std::pair<std::string, ComputeUnits>> result;
    for (const auto& step : steps) result.emplace_back(step.modelNames.front(), step.computeUnits);
    return result;
  }
};

// Models are made as empty directories, since a compiled .mlmodelc is a folder. That satisfies a
// presence check, but there is nothing inside to load.
void touchSet(const std::filesystem::path& folder, const std::vector<std::string>& names, bool vocabulary = true) {
  for (const auto& name : names) std::filesystem::create_directories(folder / name);
  if (vocabulary) writeFile(folder / "parakeet_vocab.json", R"(["a"])");
}

// The one test here that passes no hub to load: the set is written to disk, loaded from there and
// run on a WAV file through the manager.
TEST(AsrModelsLoadingTest, ASetInTheModelsFolderIsFoundLoadedAndTranscribes) {
  testing_support::TemporaryDirectory models;
  const auto folder = models / "parakeet-tdt-0.6b-v3";
  // U+2581 marks the start of a word in SentencePiece pieces. The two pieces therefore join as
  // "hello world", with no space before the first word.
  const testing_support::parakeet::AudioCodedModelSet set({{101, "\u2581hello", 2, 0.9f}, {102, "\u2581world", 1, 0.8f}});
  set.write(folder);
  ASSERT_TRUE(AsrModels::modelsExist(folder, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  const AsrModels loaded = AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8);
  EXPECT_EQ(loaded.vocabulary.size(), 2u);
  // The load call names no compute units, so this value is the default.
  EXPECT_EQ(loaded.configuration.computeUnits, ComputeUnits::cpuAndNeuralEngine);

  AsrManager manager;
  manager.loadModels(loaded);
  TdtDecoderState state(manager.decoderLayerCount());
  testing_support::parakeet::CodedAudio audio(set);
  // The spoken ids have to be ids of the set above, because the audio is coded for that set: 101
  // gives "hello" and 102 gives "world".
  audio.silence(3).say({101, 102});
  const auto samples = audio.samples();
  const auto wav = models / "dictation.wav";
  const auto bytes = AudioWAV::data(samples, 16000, false);
  writeFile(wav, std::string(bytes.begin(), bytes.end()));
  EXPECT_EQ(manager.transcribe(wav, state).text, "hello world");

  // A set without its joint is not loaded.
  std::filesystem::remove_all(folder / "JointDecisionv3.mlmodelc");
  EXPECT_FALSE(AsrModels::modelsExist(folder, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  EXPECT_THROW(AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8), AsrModelsError);
}

TEST(AsrModelsLoadingTest, PresenceFollowsTheVersionFolderFilesAndVocabulary) {
  testing_support::TemporaryDirectory root;
  const auto v3 = root / "Models" / "parakeet-tdt-0.6b-v3";
  touchSet(v3, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
  // Both names occur: tdtCtc110m is tried first, and its set is not there yet.
  EXPECT_FALSE(AsrModels::modelsExist(root / "Models" / "parakeet-tdt-ctc-110m+parakeet-tdt-0.6b-v3"));
  // Created only now because the check above depends on its absence. This set has no encoder, and
  // its joint file is named without the v3 suffix.
  const auto ctc = root / "Models" / "parakeet-tdt-ctc-110m";
  touchSet(ctc, {"Preprocessor.mlmodelc", "Decoder.mlmodelc", "JointDecision.mlmodelc"});
  EXPECT_TRUE(AsrModels::modelsExist(v3, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  // The precision picks the encoder's file: int8V2 wants Encoder_v2.mlmodelc, while the folder
  // holds only Encoder.mlmodelc.
  EXPECT_FALSE(AsrModels::modelsExist(v3, AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2));
  EXPECT_TRUE(AsrModels::modelsExist(root / "Models" / "custom")) << "an unnamed folder reads as the v3 sibling";
  EXPECT_TRUE(AsrModels::modelsExist(root / "Models" / "PARAKEET-TDT-CTC-110M"));
  EXPECT_TRUE(AsrModels::modelsExist(ctc));
  // The four models stay in place, so the vocabulary alone turns the answer to false.
  std::filesystem::remove(v3 / "parakeet_vocab.json");
  EXPECT_FALSE(AsrModels::modelsExist(v3));
  // The last path component is swapped for the version's own folder name, and the named folder
  // need not exist: Models/custom was never created, yet it leads to Models/parakeet-tdt-0.6b-v3.
  EXPECT_EQ(AsrModels::setFolder(root / "Models" / "custom", AsrModelVersion::v3), v3);
}

TEST(AsrModelsLoadingTest, LoadRunsOneStepPerModelWithItsComputeUnits) {
  testing_support::TemporaryDirectory root;
  const auto folder = root / "parakeet-tdt-0.6b-v3";
  // The scripted hub supplies the models, so the vocabulary is the only file put on disk.
  writeFile(folder / "parakeet_vocab.json", R"(["a"])");
  auto hub = std::make_shared<ScriptedHub>();
  const AsrModels models = AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2,
                                           ComputeUnits::cpuOnly, {}, hub);
  using Calls = std::vector<std::pair<std::string, ComputeUnits>>;
  // Order matters in this comparison: preprocessor, encoder, decoder, joint. The cpuOnly argument
  // leaves the decoder and the joint on cpuAndNeuralEngine, and int8V2 shows in the encoder's file
  // name.
  EXPECT_EQ(hub->calls(), (Calls{{"Preprocessor.mlmodelc", ComputeUnits::cpuOnly},
                                 {"Encoder_v2.mlmodelc", ComputeUnits::cpuOnly},
                                 {"Decoder.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
                                 {"JointDecisionv3.mlmodelc", ComputeUnits::cpuAndNeuralEngine}}));
  for (const auto& step : hub->steps) {
    EXPECT_EQ(step.variant, "int8-v2");
    // The hub receives the parent of the set folder. Joined with the repository's folderName
    // below, it gives the set folder again.
    EXPECT_EQ(step.directory, root.path());
    EXPECT_EQ(step.repository.folderName, "parakeet-tdt-0.6b-v3");
  }
  EXPECT_NE(models.encoder, nullptr);

  // A missing joint names the file, and for v3 how to recover.
  for (const auto version : {AsrModelVersion::v3, AsrModelVersion::v2}) {
    auto partial = std::make_shared<ScriptedHub>();
    partial->missing = {asr_model_version::jointFile(version)};
    // Written to the folder that setFolder gives for this version, which may lie beside the one
    // passed in. With the vocabulary present, the missing joint is what decides the error.
    writeFile(AsrModels::setFolder(folder, version) / "parakeet_vocab.json", "[]");
    try {
      AsrModels::load(folder, std::nullopt, version, ParakeetEncoderPrecision::int8, std::nullopt, {}, partial);
      ADD_FAILURE() << "expected loadingFailed";
    } catch (const AsrModelsError& error) {
      const std::string expected = "Failed to load ASR models: Failed to load joint model " +
                                   asr_model_version::jointFile(version) +
                                   (version == AsrModelVersion::v3
                                        ? " (required for v3; delete the models directory to force a fresh download)"
                                        : "");
      EXPECT_EQ(error.what(), expected);
    }
  }

  // tdtCtc110m: a fused front end, and a CTC head that cannot be had leaves the set without one.
  auto fused = std::make_shared<ScriptedHub>();
  // Unlike a missing joint, a missing CTC head does not make the load throw; the field just stays
  // null.
  fused->missing = {"CtcHead.mlmodelc"};
  writeFile(root / "parakeet-tdt-ctc-110m" / "parakeet_vocab.json", "[]");
  const AsrModels ctc = AsrModels::load(root / "parakeet-tdt-ctc-110m", std::nullopt, AsrModelVersion::tdtCtc110m,
                                        ParakeetEncoderPrecision::int8, std::nullopt, {}, fused);
  EXPECT_EQ(ctc.encoder, nullptr);
  EXPECT_EQ(ctc.ctcHead, nullptr);
  // Preprocessor, decoder and joint make three steps. The head is the fourth, recorded although
  // the hub has no model for it, and it comes last from a repository of its own.
  EXPECT_EQ(fused->calls().size(), 4u);
  EXPECT_EQ(fused->steps.back().repository.name, "parakeet-ctc-110m-coreml");
}

TEST(AsrModelsLoadingTest, DownloadSkipsAPresentSetAndForceDeletesOnlyTheSetFolder) {
  testing_support::TemporaryDirectory root;
  const auto set = root / "parakeet-tdt-0.6b-v3";
  touchSet(set, {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
  auto hub = std::make_shared<ScriptedHub>();
  // All four models and the vocabulary are there and force is false, so the set's path comes back
  // without a single hub step.
  EXPECT_EQ(AsrModels::download(set, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, {}, hub), set);
  EXPECT_TRUE(hub->steps.empty());

  // The caller names a folder beside the set: force empties the set, never the caller's folder.
  const auto custom = root / "custom";
  writeFile(custom / "keep.txt", "mine");
  // The custom folder resolves to its sibling parakeet-tdt-0.6b-v3, so that is the folder force
  // deletes before the hub is asked again.
  AsrModels::download(custom, true, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, {}, hub);
  EXPECT_TRUE(std::filesystem::exists(custom / "keep.txt"));
  // The scripted hub writes no model files, so an encoder put there by touchSet can only be gone
  // because the folder was deleted.
  EXPECT_FALSE(std::filesystem::exists(set / "Encoder.mlmodelc"));
  // The v3 preprocessor runs on the CPU only, whereas the fused one of tdtCtc110m further down
  // gets cpuAndNeuralEngine.
  EXPECT_EQ(hub->calls().front().second, ComputeUnits::cpuOnly);
  // The same hub served the skipped download, which added nothing, so all four steps belong to the
  // forced one.
  EXPECT_EQ(hub->steps.size(), 4u);
  EXPECT_EQ(hub->fetched, std::vector<std::string>{"parakeet-tdt-0.6b-v3-coreml/parakeet_vocab.json"});
  // touchSet had written a vocabulary with one entry; the two entries here are the hub's text,
  // saved into the set folder.
  EXPECT_EQ(testing_support::readFile(set / "parakeet_vocab.json"), R"(["a", "b"])");

  // tdtCtc110m downloads three models and never asks for an encoder.
  auto fused = std::make_shared<ScriptedHub>();
  AsrModels::download(root / "parakeet-tdt-ctc-110m", false, AsrModelVersion::tdtCtc110m,
                      ParakeetEncoderPrecision::int8, {}, fused);
  using Calls = std::vector<std::pair<std::string, ComputeUnits>>;
  // One step fewer than the load of the same version makes, because the CTC head is not part of
  // this download.
  EXPECT_EQ(fused->calls(), (Calls{{"Preprocessor.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
                                   {"Decoder.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
                                   {"JointDecision.mlmodelc", ComputeUnits::cpuAndNeuralEngine}}));

  // A failed download ends downloadAndLoad before any load.
  auto failing = std::make_shared<ScriptedHub>();
  failing->failing = true;
  EXPECT_THROW(AsrModels::downloadAndLoad(root / "parakeet-ja", std::nullopt, AsrModelVersion::tdtJa,
                                          ParakeetEncoderPrecision::int8, std::nullopt, {}, failing),
               AsrModelsError);
  // The first request throws and the error reaches the caller. A second step would mean that
  // another model was tried or that loading began regardless.
  EXPECT_EQ(failing->steps.size(), 1u);
}

}  // namespace
}  // namespace rivulet
