// Downloading and loading a Parakeet model set, one hub step per model.
#include <string>

#include "Rivulet/AppLogger.hpp"
#include "Rivulet/AsrModels.hpp"
#include "Rivulet/AsrModelsError.hpp"
#include "Rivulet/MLModelConfigurationUtils.hpp"

namespace rivulet {
namespace {

using platform::ComputeUnits;

// Built on the first call, so it does not depend on the initialization order of other static
// objects.
const AppLogger& loadingLogger() {
  static const AppLogger logger("AsrModels");
  return logger;
}

std::string computeUnitsName(ComputeUnits units) {
  switch (units) {
    case ComputeUnits::cpuOnly:
      return "cpuOnly";
    case ComputeUnits::cpuAndGPU:
      return "cpuAndGPU";
    case ComputeUnits::all:
      return "all";
    case ComputeUnits::cpuAndNeuralEngine:
      return "cpuAndNeuralEngine";
  }
  // Reached only by a value outside the enumerators, which is logged by its number.
  return "unknown(" + std::to_string(static_cast<int>(units)) + ")";
}

// The CTC head's own repository, which every tdtCtc110m load may consult.
const AsrRepository& ctcRepository() {
  static const AsrRepository repository{"parakeet-ctc-110m-coreml", "parakeet-ctc-110m-coreml"};
  return repository;
}

// One hub step of a version's set.
class SetSteps {
 public:
  // The hub appends the repository's folder name itself, so a step needs the parent of the set's
  // folder. A trailing separator leaves the path without a file name and is dropped first:
  // "models/parakeet-ja/" and "models/parakeet-ja" both give "models". The last component of the
  // directory is therefore replaced by the version's own folder name.
  SetSteps(const std::filesystem::path& directory, AsrModelVersion version, ParakeetEncoderPrecision precision,
           const AsrModels::ProgressHandler& progress, const std::shared_ptr<AsrModelsHub>& hub, std::stop_token stop)
      : parent_((directory.has_filename() ? directory : directory.parent_path()).parent_path()),
        version_(version),
        precision_(precision),
        progress_(progress),
        hub_(hub),
        stop_(std::move(stop)) {}

  // Loads one model per step so that each can have its own compute units. Every step still names
  // the whole set as required files, so the first step already asks the hub to make all of them
  // present. Returns null when the hub's answer lacks the file; the caller decides whether that is
  // an error.
  std::shared_ptr<platform::Model> run(const std::string& fileName, ComputeUnits units) {
    AsrModelsHub::Step step;
    step.repository = {std::string(asr_model_version::repositoryName(version_)),
                       std::string(asr_model_version::repositoryFolderName(version_))};
    step.modelNames = {fileName};
    step.directory = parent_;
    step.computeUnits = units;
    step.variant = asr_model_version::hubVariant(version_, precision_);
    step.requiredFiles = asr_model_version::requiredModelNames(version_, precision_);
    auto models = hub_->loadModels(step, progress_, stop_);
    const auto found = models.find(fileName);
    return found == models.end() ? nullptr : found->second;
  }

  // Tries the copy in the tdtCtc110m set folder first, then the head's own repository. A null
  // result means that the set goes on without a head.
  std::shared_ptr<platform::Model> ctcHead(ComputeUnits units) {
    const std::filesystem::path local =
        parent_ / asr_model_version::repositoryFolderName(AsrModelVersion::tdtCtc110m) / "CtcHead.mlmodelc";
    std::error_code error;
    // This check stands outside the try block, so it uses the overload that reports through an
    // error code instead of throwing.
    if (std::filesystem::exists(local, error)) {
      try {
        platform::ModelConfiguration configuration;
        configuration.computeUnits = units;
        auto head = platform::Model::load(local, configuration);
        loadingLogger().info("[Beta] Loaded CTC head model from local directory");
        return head;
      } catch (const std::exception&) {
        // A local copy that fails to load is not the end: control goes on to the hub step below.
        loadingLogger().warning("CTC head model found but failed to load: " + local.string());
      }
    }
    try {
      AsrModelsHub::Step step;
      step.repository = ctcRepository();
      step.modelNames = {"CtcHead.mlmodelc"};
      step.directory = parent_;
      step.computeUnits = units;
      // These files must be present in the head's repository folder, but they are not in
      // modelNames and so are not loaded.
      step.requiredFiles = {"MelSpectrogram.mlmodelc", "AudioEncoder.mlmodelc"};
      auto models = hub_->loadModels(step, progress_, stop_);
      const auto found = models.find("CtcHead.mlmodelc");
      if (found == models.end()) return nullptr;
      loadingLogger().info("[Beta] Loaded CTC head model from HF repo");
      return found->second;
    } catch (const std::exception& failure) {
      // The head is optional: whatever went wrong, the set loads without it.
      loadingLogger().warning(std::string("CTC head model not available: ") + failure.what());
      return nullptr;
    }
  }

 private:
  std::filesystem::path parent_;
  AsrModelVersion version_;
  ParakeetEncoderPrecision precision_;
  // This member and hub_ are references to the caller's arguments, so a SetSteps must not outlive
  // the call that created it. The same handler serves every step, so the fraction it receives
  // starts again with each model.
  const AsrModels::ProgressHandler& progress_;
  const std::shared_ptr<AsrModelsHub>& hub_;
  std::stop_token stop_;
};

}  // namespace

// Fetches by running the hub's load steps and dropping the returned models, so each file has also
// been loaded once before this returns. The result is the target directory as given or defaulted,
// not the set folder derived from it, and can be passed straight to load.
std::filesystem::path AsrModels::download(const std::optional<std::filesystem::path>& directory, bool force,
                                          AsrModelVersion version, ParakeetEncoderPrecision precision,
                                          const ProgressHandler& progress, const std::shared_ptr<AsrModelsHub>& hub,
                                          std::stop_token stop) {
  const std::filesystem::path target = directory.value_or(defaultCacheDirectory(version));
  loadingLogger().info("Downloading ASR models to: " + target.string());
  // A forced download skips the modelsExist check and always runs the steps. Removing a folder
  // that does not exist is not an error for remove_all.
  if (force) {
    // Only the set's own folder goes: a caller's folder that merely names where the set
    // lives (a sibling or a parent of it) keeps its contents.
    std::filesystem::remove_all(setFolder(target, version));
  } else if (modelsExist(target, version, precision)) {
    loadingLogger().info("ASR models already present at: " + target.string());
    return target;
  }
  SetSteps steps(target, version, precision, progress, hub, stop);
  const ComputeUnits neuralEngine = defaultConfiguration().computeUnits;
  const bool split = !asr_model_version::hasFusedEncoder(version);
  // A separate preprocessor runs on the CPU, while a fused one contains the encoder and gets the
  // neural-engine units. load makes the same split.
  steps.run("Preprocessor.mlmodelc", split ? ComputeUnits::cpuOnly : neuralEngine);
  if (const auto encoder = asr_model_version::encoderFile(version, precision)) steps.run(*encoder, neuralEngine);
  steps.run(asr_model_version::decoderFile(version), neuralEngine);
  steps.run(asr_model_version::jointFile(version), neuralEngine);
  // The steps' required files do not include the vocabulary, so it needs a call of its own.
  ensureVocabularyDownloaded(version, precision, target, hub, stop);
  loadingLogger().info("Successfully downloaded ASR models");
  return target;
}

// Loads front end, decoder and joint in turn and throws at the first required model that comes
// back null, so a returned set has all of them. Only the CTC head may be missing without an error.
// Errors thrown by the hub for the required models pass through unchanged.
AsrModels AsrModels::load(const std::filesystem::path& directory,
                          const std::optional<platform::ModelConfiguration>& configuration, AsrModelVersion version,
                          ParakeetEncoderPrecision precision, const std::optional<ComputeUnits>& encoderComputeUnits,
                          const ProgressHandler& progress, const std::shared_ptr<AsrModelsHub>& hub,
                          std::stop_token stop) {
  loadingLogger().info("Loading ASR models from: " + directory.string());
  AsrModels models;
  models.configuration = configuration.value_or(defaultConfiguration());
  models.version = version;
  const ComputeUnits units = models.configuration.computeUnits;
  SetSteps steps(directory, version, precision, progress, hub, stop);
  // Logs only a model that was really returned; the null checks after the front end turn a missing
  // one into an error.
  auto frontEnd = [&](const std::string& fileName, ComputeUnits stepUnits) {
    auto model = steps.run(fileName, stepUnits);
    if (model) loadingLogger().info("Loaded " + fileName + " with compute units: " + computeUnitsName(stepUnits));
    return model;
  };

  const auto encoderFile = asr_model_version::encoderFile(version, precision);
  if (asr_model_version::hasFusedEncoder(version)) {
    models.preprocessor = frontEnd("Preprocessor.mlmodelc", units);
  } else {
    // Fixed to the CPU whatever the configuration says; the configured units apply to the encoder,
    // decoder and joint.
    models.preprocessor = frontEnd("Preprocessor.mlmodelc", ComputeUnits::cpuOnly);
    // The dereference relies on encoderFile being empty only for the fused version, which took the
    // other branch. encoderComputeUnits overrides the configuration for this one model.
    models.encoder = frontEnd(*encoderFile, encoderComputeUnits.value_or(units));
  }
  if (!models.preprocessor) throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
  // For the fused version encoderFile is empty, so its null encoder passes here as the normal
  // state.
  if (encoderFile && !models.encoder) {
    throw AsrModelsError::loadingFailed("Failed to load encoder model (required for split frontend)");
  }
  models.decoder = steps.run(asr_model_version::decoderFile(version), units);
  if (!models.decoder) throw AsrModelsError::loadingFailed("Failed to load decoder model");
  const std::string jointFile = asr_model_version::jointFile(version);
  models.joint = steps.run(jointFile, units);
  if (!models.joint) {
    throw AsrModelsError::loadingFailed(
        "Failed to load joint model " + jointFile +
        (version == AsrModelVersion::v3 ? " (required for v3; delete the models directory to force a fresh download)"
                                        : ""));
  }
  loadingLogger().info("Loaded " + jointFile);
  if (version == AsrModelVersion::tdtCtc110m) models.ctcHead = steps.ctcHead(units);
  // Read last, from the version's folder instead of from the directory as passed. load does not
  // call ensureVocabularyDownloaded, so a file that is still absent here ends in loadVocabulary's
  // modelNotFound.
  models.vocabulary = loadVocabulary(setFolder(directory, version), version);
  loadingLogger().info("Successfully loaded all ASR models with optimized compute units");
  return models;
}

// Fixes the precision to int8, which matters only for v3, where it selects the encoder file and
// the hub variant.
AsrModels AsrModels::loadFromCache(const std::optional<platform::ModelConfiguration>& configuration,
                                   AsrModelVersion version, const std::optional<ComputeUnits>& encoderComputeUnits,
                                   const ProgressHandler& progress, const std::shared_ptr<AsrModelsHub>& hub,
                                   std::stop_token stop) {
  return load(defaultCacheDirectory(version), configuration, version, ParakeetEncoderPrecision::int8,
              encoderComputeUnits, progress, hub, std::move(stop));
}

// Fixes the version to v3 and the precision to int8. There is no retry here: recovery is the hub's
// part, whose loadModels contract is to delete the repository folder, download again and try once
// more.
AsrModels AsrModels::loadWithAutoRecovery(const std::optional<std::filesystem::path>& directory,
                                          const std::optional<platform::ModelConfiguration>& configuration,
                                          const std::optional<ComputeUnits>& encoderComputeUnits,
                                          const ProgressHandler& progress, const std::shared_ptr<AsrModelsHub>& hub,
                                          std::stop_token stop) {
  return load(directory.value_or(defaultCacheDirectory(AsrModelVersion::v3)), configuration, AsrModelVersion::v3,
              ParakeetEncoderPrecision::int8, encoderComputeUnits, progress, hub, std::move(stop));
}

AsrModels AsrModels::downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                     const std::optional<platform::ModelConfiguration>& configuration,
                                     AsrModelVersion version, ParakeetEncoderPrecision precision,
                                     const std::optional<ComputeUnits>& encoderComputeUnits,
                                     const ProgressHandler& progress, const std::shared_ptr<AsrModelsHub>& hub,
                                     std::stop_token stop) {
  // Passes false for force, so a complete set on disk is reused. Otherwise the models are loaded
  // twice, once by the download steps and once by load, and the progress handler hears from both
  // passes. The stop token is copied here because the next line still needs it.
  const std::filesystem::path folder = download(directory, false, version, precision, progress, hub, stop);
  return load(folder, configuration, version, precision, encoderComputeUnits, progress, hub, std::move(stop));
}

}  // namespace rivulet
