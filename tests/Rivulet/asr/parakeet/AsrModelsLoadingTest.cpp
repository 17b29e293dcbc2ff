// Downloading and loading a Parakeet model set through the hub's per-model steps.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/asr/parakeet/AsrModelsStorage.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "tests/support/ScopedEnvironment.hpp"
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
  // The arguments of one loadModels call, kept so that tests can check the order of the steps and
  // where each was sent.
  struct Step {
    Repo repo;
    std::string modelName;
    std::filesystem::path directory;
    ComputeUnits computeUnits;
    std::optional<std::string> variant;
  };
  std::vector<Step> steps;
  // Names left out of the returned map. The hub does not throw for them, so the caller has to
  // notice that the model is absent.
  std::set<std::string> missing;
  // Named functions the joint's description lists.
  std::vector<std::string> jointFunctions;
  // Makes loadModels throw, but only after the step is recorded, so a failed attempt still counts
  // in steps.
  bool failing = false;
  // One string for each fetch: URL, description, attempts and backoff, separated by spaces.
  // std::to_string writes a double with six decimals, so a backoff of 1 reads 1.000000.
  std::vector<std::string> fetched;
  // Checkpoint installs asked for: (repository folder, models directory); none is made.
  std::vector<std::pair<std::string, std::filesystem::path>> checkpointInstalls;

  std::map<std::string, std::shared_ptr<platform::Model>> loadModels(
      Repo repo, const std::vector<std::string>& modelNames, const std::filesystem::path& directory,
      ComputeUnits computeUnits, const std::optional<std::string>& variant, const DownloadConfig& config,
      const ProgressHandler&, std::stop_token) override {
    // Checked on every call: models are asked for one at a time, which is what lets each have its
    // own compute units.
    EXPECT_EQ(modelNames.size(), 1u);
    EXPECT_EQ(config.maxConcurrentFiles, DownloadConfig::defaults().maxConcurrentFiles);
    steps.push_back({repo, modelNames.front(), directory, computeUnits, variant});
    if (failing) throw AsrModelsError::downloadFailed("offline");
    std::map<std::string, std::shared_ptr<platform::Model>> models;
    for (const auto& name : modelNames) {
      if (missing.contains(name)) continue;
      platform::ModelDescription description;
      // Only joint models list the scripted functions, because the decision to load the separate
      // joint steps is made from that description.
      if (name.starts_with("JointDecision")) description.functions = jointFunctions;
      // The fake answers any prediction with no features, so these models can be loaded and
      // counted but not used to transcribe.
      models[name] = std::make_shared<testing_support::FakeModel>(
          description, [](const platform::FeatureProvider&, auto*) { return platform::FeatureDictionary{}; });
    }
    return models;
  }
  std::string fetchFile(const platform::Url& url, std::string_view description, int maxAttempts,
                        double minBackoff, std::stop_token) override {
    fetched.push_back(url.string() + " " + std::string(description) + " " + std::to_string(maxAttempts) +
                      " " + std::to_string(minBackoff));
    return R"(["a", "b"])";
  }
  // Returning false says that nothing was installed. download() then goes on to the per-model
  // steps, while convertAgain() reports an error.
  bool installFromCheckpoint(Repo repo, const std::filesystem::path& modelsDirectory, const ProgressHandler&,
                             std::stop_token) override {
    checkpointInstalls.emplace_back(repo.folderName(), modelsDirectory);
    return false;
  }

  // Reduces the steps to name and compute units, in call order, so a whole sequence can be
  // compared at once.
  std::vector<std::pair<std::string, ComputeUnits>> calls() const {
    std::vector<std::pair<std::string, ComputeUnits>> result;
    for (const auto& step : steps) result.emplace_back(step.modelName, step.computeUnits);
    return result;
  }
};

// Empty directories are enough for a set to count as present, because the presence check does not
// open the models.
void touchSet(const std::filesystem::path& folder, const std::vector<std::string>& names,
              bool vocabulary = true) {
  for (const auto& name : names) std::filesystem::create_directories(folder / name);
  if (vocabulary) writeFile(folder / "parakeet_vocab.json", R"(["a"])");
}

TEST(AsrModelsLoadingTest, LoadRunsOneStepPerModelWithItsComputeUnits) {
  testing_support::TemporaryDirectory root;
  const auto folder = root / "parakeet-tdt-0.6b-v3";
  // Only the vocabulary is on disk; the models come from the hub's answers.
  writeFile(folder / "parakeet_vocab.json", R"(["a"])");
  ScriptedHub hub;
  const AsrModels models =
      AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8V2,
                      ComputeUnits::cpuOnly, {}, {}, hub);
  using Calls = std::vector<std::pair<std::string, ComputeUnits>>;
  // The compute units passed to load() reach the encoder but not the decoder or the joint, which
  // keep the Neural Engine. The int8V2 precision selects both the Encoder_v2 file and the
  // "int8-v2" variant.
  EXPECT_EQ(hub.calls(), (Calls{{"Preprocessor.mlmodelc", ComputeUnits::cpuOnly},
                                {"Encoder_v2.mlmodelc", ComputeUnits::cpuOnly},
                                {"Decoder.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
                                {"JointDecisionv3.mlmodelc", ComputeUnits::cpuAndNeuralEngine}}));
  for (const auto& step : hub.steps) {
    EXPECT_EQ(step.variant, "int8-v2");
    // The hub is given the folder that contains the set, not the set folder itself.
    EXPECT_EQ(step.directory, root.path());
    EXPECT_EQ(step.repo, Repo::parakeetV3);
  }
  EXPECT_NE(models.encoder, nullptr);

  // A missing joint names the file, and for v3 how to recover.
  for (const auto version : {AsrModelVersion::v3, AsrModelVersion::v2}) {
    ScriptedHub partial;
    partial.missing = {asr_model_version::jointFile(version)};
    // The same folder is passed to load() for both versions, so the vocabulary is written to the
    // set folder that the storage rules derive from it for that version.
    writeFile(AsrModelsStorage::setFolder(folder, version) / "parakeet_vocab.json", "[]");
    try {
      AsrModels::load(folder, std::nullopt, version, ParakeetEncoderPrecision::int8, std::nullopt, {}, {},
                      partial);
      ADD_FAILURE() << "expected loadingFailed";
    } catch (const AsrModelsError& error) {
      const std::string expected =
          "Failed to load ASR models: Failed to load joint model " + asr_model_version::jointFile(version) +
          (version == AsrModelVersion::v3
               ? " (required for v3; delete the models directory to force a fresh download)"
               : "");
      EXPECT_EQ(error.what(), expected);
    }
  }

  // tdtCtc110m: a fused front end, and a CTC head that cannot be had leaves the set without one.
  ScriptedHub fused;
  fused.missing = {"CtcHead.mlmodelc"};
  writeFile(root / "parakeet-tdt-ctc-110m" / "parakeet_vocab.json", "[]");
  const AsrModels ctc =
      AsrModels::load(root / "parakeet-tdt-ctc-110m", std::nullopt, AsrModelVersion::tdtCtc110m,
                      ParakeetEncoderPrecision::int8, std::nullopt, {}, {}, fused);
  // The preprocessor already includes the encoder here, so a null encoder is the normal state of
  // this set and not a failure.
  EXPECT_EQ(ctc.encoder, nullptr);
  EXPECT_EQ(ctc.ctcHead, nullptr);
  // Three models of the set and then the CTC head, whose step is made and recorded even though the
  // hub has no such model.
  EXPECT_EQ(fused.calls().size(), 4u);
  // The head comes from a repository of its own, and the precision variant is not passed on for
  // it.
  EXPECT_EQ(fused.steps.back().repo, Repo::parakeetCtc110m);
  EXPECT_EQ(fused.steps.back().variant, std::nullopt);
}

TEST(AsrModelsLoadingTest, TheJointsStepsLoadFromTheSetFolderWhenItNamesThem) {
  testing_support::TemporaryDirectory root;
  const auto folder = root / "parakeet-tdt-0.6b-v3";
  writeFile(folder / "parakeet_vocab.json", R"(["a"])");
  // The steps are read from disk and not from the hub, so a real joint with both functions has to
  // be there; a fake model could not supply them.
  testing_support::parakeet::writeWorkedExampleJoint(folder / "JointDecisionv3.mlmodelc", 1024, 8192,
                                                     /*withSteps=*/true);
  struct Case {
    std::vector<std::string> functions;
    bool loaded;
  };
  // Both functions must be named. With "project" alone, or with none, the steps stay unloaded
  // although the file on disk contains them.
  for (const Case& c : {Case{{"project", "decide"}, true}, Case{{"project"}, false}, Case{{}, false}}) {
    ScriptedHub hub;
    hub.jointFunctions = c.functions;
    const AsrModels models = AsrModels::load(folder, std::nullopt, AsrModelVersion::v3,
                                             ParakeetEncoderPrecision::int8, std::nullopt, {}, {}, hub);
    EXPECT_EQ(static_cast<bool>(models.jointSteps), c.loaded) << c.functions.size() << " functions";
    EXPECT_EQ(hub.calls().size(), 4u) << "the steps load beside the hub's steps";
  }

  // Steps that fail to load leave the whole joint to decode alone.
  std::filesystem::remove(folder / "JointDecisionv3.mlmodelc" / "model.pt");
  // The hub again names both functions, so loading is attempted and fails on the removed file. The
  // joint from the hub is still returned, and the error does not reach the caller.
  ScriptedHub hub;
  hub.jointFunctions = {"project", "decide"};
  const AsrModels models = AsrModels::load(folder, std::nullopt, AsrModelVersion::v3,
                                           ParakeetEncoderPrecision::int8, std::nullopt, {}, {}, hub);
  EXPECT_NE(models.joint, nullptr);
  EXPECT_FALSE(models.jointSteps);
}

TEST(AsrModelsLoadingTest, ConvertAgainInstallsOverThePresentSetWithoutDeletingIt) {
  testing_support::TemporaryDirectory root;
  const auto set = root / "parakeet-tdt-0.6b-v3";
  const std::vector<std::string> names{"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc",
                                       "JointDecisionv3.mlmodelc"};
  touchSet(set, names);
  ScriptedHub hub;
  // The hub has no checkpoint to give: an error that says so, and the set is still there.
  try {
    // Conversion goes through the checkpoint only, and an install that yields nothing becomes an
    // error here instead of a fallback to the published models.
    AsrModels::convertAgain(set, AsrModelVersion::v3, {}, {}, hub);
    ADD_FAILURE() << "expected conversionFailed";
  } catch (const DownloadError& error) {
    EXPECT_EQ(error.kind(), DownloadError::Kind::conversionFailed);
    EXPECT_EQ(
        std::string(error.what()),
        "Failed to convert parakeet-tdt-0.6b-v3: its public checkpoint cannot be fetched now (offline?)");
  }
  using Installs = std::vector<std::pair<std::string, std::filesystem::path>>;
  EXPECT_EQ(hub.checkpointInstalls, (Installs{{"parakeet-tdt-0.6b-v3", root.path()}}));
  // The old set must remain usable after a failed conversion, so nothing may be deleted before a
  // replacement is available.
  EXPECT_TRUE(AsrModels::modelsExist(set, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  EXPECT_TRUE(hub.steps.empty()) << "converting again loads nothing";
}

TEST(AsrModelsLoadingTest, DownloadSkipsAPresentSetAndForceDeletesOnlyTheSetFolder) {
  testing_support::TemporaryDirectory root;
  const auto set = root / "parakeet-tdt-0.6b-v3";
  touchSet(set,
           {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
  testing_support::ScopedEnvironment environment;
  // Sets the host of the vocabulary URL, so the address checked below does not depend on the
  // machine's environment.
  environment.set("REGISTRY_URL", "http://hub.test");
  ScriptedHub hub;
  // Without force a complete set ends the call at once: neither the checkpoint nor any model is
  // asked for.
  EXPECT_EQ(AsrModels::download(set, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, {}, {}, hub),
            set);
  EXPECT_TRUE(hub.steps.empty());
  EXPECT_TRUE(hub.checkpointInstalls.empty());

  // The caller names a folder beside the set: force empties the set, never the caller's folder.
  const auto custom = root / "custom";
  writeFile(custom / "keep.txt", "mine");
  AsrModels::download(custom, true, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, {}, {}, hub);
  EXPECT_TRUE(std::filesystem::exists(custom / "keep.txt"));
  // The scripted hub writes no model files, so a deleted encoder folder stays absent and the
  // deletion can be seen.
  EXPECT_FALSE(std::filesystem::exists(set / "Encoder.mlmodelc"));
  // The checkpoint is asked for first, into the folder that holds the set.
  using Installs = std::vector<std::pair<std::string, std::filesystem::path>>;
  EXPECT_EQ(hub.checkpointInstalls, (Installs{{"parakeet-tdt-0.6b-v3", root.path()}}));
  // The first step is the preprocessor, and for v3 it is requested for the CPU only, as when
  // loading.
  EXPECT_EQ(hub.calls().front().second, ComputeUnits::cpuOnly);
  EXPECT_EQ(hub.steps.size(), 4u);
  // The purge removed the vocabulary as well, so it is fetched once, with up to 4 attempts and a
  // minimum backoff of 1.
  EXPECT_EQ(hub.fetched,
            std::vector<std::string>{
                "http://hub.test/RivuletLabs/parakeet-tdt-0.6b-v3-coreml/resolve/main/parakeet_vocab.json "
                "parakeet_vocab.json 4 1.000000"});
  EXPECT_EQ(testing_support::readFile(set / "parakeet_vocab.json"), R"(["a", "b"])");

  // tdtCtc110m downloads three models and never asks for an encoder.
  ScriptedHub fused;
  AsrModels::download(root / "parakeet-tdt-ctc-110m", false, AsrModelVersion::tdtCtc110m,
                      ParakeetEncoderPrecision::int8, {}, {}, fused);
  using Calls = std::vector<std::pair<std::string, ComputeUnits>>;
  // The preprocessor contains the encoder in this set, so it is requested with the Neural Engine,
  // unlike the CPU-only preprocessor of v3.
  EXPECT_EQ(fused.calls(), (Calls{{"Preprocessor.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
                                  {"Decoder.mlmodelc", ComputeUnits::cpuAndNeuralEngine},
                                  {"JointDecision.mlmodelc", ComputeUnits::cpuAndNeuralEngine}}));

  // A failed download ends downloadAndLoad before any load.
  ScriptedHub failing;
  failing.failing = true;
  EXPECT_THROW(AsrModels::downloadAndLoad(root / "parakeet-ja", std::nullopt, AsrModelVersion::tdtJa,
                                          ParakeetEncoderPrecision::int8, std::nullopt, {}, {}, failing),
               AsrModelsError);
  // One recorded step means that the first error stopped the work: no further model was tried and
  // loading never began.
  EXPECT_EQ(failing.steps.size(), 1u);
}

// No hub publishes a float32 set: it is read from its own folder only, and a download that
// would need one refuses without touching the int8 set beside it.
TEST(AsrModelsLoadingTest, AFloat32SetIsReadFromItsOwnFolderWithoutTheHub) {
  testing_support::TemporaryDirectory root;
  const auto int8Set = root / "parakeet-tdt-0.6b-v3";
  touchSet(int8Set,
           {"Preprocessor.mlmodelc", "Encoder.mlmodelc", "Decoder.mlmodelc", "JointDecisionv3.mlmodelc"});
  ScriptedHub hub;
  // The forced pass matters most: force normally empties the set folder, so the refusal has to
  // come before any deletion.
  for (const bool force : {false, true}) {
    SCOPED_TRACE(force ? "forced" : "not forced");
    try {
      AsrModels::download(int8Set, force, AsrModelVersion::v3, ParakeetEncoderPrecision::float32, {}, {},
                          hub);
      ADD_FAILURE() << "no float32 set to be had";
    } catch (const AsrModelsError& error) {
      EXPECT_STREQ(error.what(),
                   "Failed to download ASR models: no float32 set is published; convert the checkpoint with "
                   "--encoder float32");
    }
    // Checked after each pass, so a deletion is traced to the mode that caused it.
    EXPECT_TRUE(AsrModels::modelsExist(int8Set, AsrModelVersion::v3, ParakeetEncoderPrecision::int8));
  }
  try {
    // The int8 folder is passed, but the precision moves the search to the sibling folder ending
    // in -float32. It does not exist, so the error names the first model looked for, with its full
    // path there.
    AsrModels::load(int8Set, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::float32,
                    std::nullopt, {}, {}, hub);
    ADD_FAILURE() << "no float32 set to load";
  } catch (const AsrModelsError& error) {
    EXPECT_EQ(std::string(error.what()),
              "ASR model 'Preprocessor.mlmodelc' not found at: " +
                  (root / "parakeet-tdt-0.6b-v3-float32" / "Preprocessor.mlmodelc").string());
  }
  // Covers both downloads and the load: none of them may ask the hub for a model or a checkpoint.
  EXPECT_TRUE(hub.steps.empty());
  EXPECT_TRUE(hub.checkpointInstalls.empty());
}

}  // namespace
}  // namespace rivulet
