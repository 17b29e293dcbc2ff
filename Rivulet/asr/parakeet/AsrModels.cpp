/*
 * Fetches model sets, loads them into an AsrModels and remakes them from their checkpoints.
 * download() runs each model step once so that the files are present and drops the models; load()
 * runs the steps again and keeps them. Both go through SetSteps, which takes float32 sets from the
 * local folder and the others from the hub. In load() the main models and the vocabulary are
 * required and throw when missing, while the joint's steps and the CTC head may be absent.
 */
#include "Rivulet/asr/parakeet/AsrModels.hpp"

#include <charconv>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>

#include "Rivulet/asr/parakeet/AsrModelsError.hpp"
#include "Rivulet/asr/parakeet/AsrModelsStorage.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/hub/DownloadError.hpp"
#include "Rivulet/models/ModelNames.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {
namespace {

const AppLogger& modelsLogger() { return AppLogger::shared("AsrModels"); }

// Accepts a key only if all of it is a number that fits: "12" gives 12, while "12a", "+5", an
// empty key and an overflowing one give nullopt.
std::optional<std::int64_t> parseId(const std::string& key) {
  std::int64_t id = 0;
  const char* end = key.data() + key.size();
  const auto [pointer, error] = std::from_chars(key.data(), end, id);
  if (error != std::errc() || pointer != end || key.empty()) return std::nullopt;
  return id;
}

// Reads either of two layouts: the array ["a", "b"] and the object {"0": "a", "1": "b"} both give
// 0 -> "a" and 1 -> "b". An empty array or object passes the checks and gives an empty vocabulary.
Vocabulary vocabularyFrom(const nlohmann::json& document) {
  Vocabulary vocabulary;
  if (document.is_array() &&
      std::all_of(document.begin(), document.end(), [](const auto& v) { return v.is_string(); })) {
    for (std::size_t i = 0; i < document.size(); ++i)
      vocabulary[static_cast<std::int64_t>(i)] = document[i].get<std::string>();
    return vocabulary;
  }
  if (document.is_object() &&
      std::all_of(document.begin(), document.end(), [](const auto& v) { return v.is_string(); })) {
    for (const auto& [key, value] : document.items()) {
      // An entry whose key is not a number is skipped without an error.
      if (const auto id = parseId(key)) vocabulary[*id] = value.get<std::string>();
    }
    return vocabulary;
  }
  // Reached by any other document, including an array or object with even one value that is not a
  // string.
  throw AsrModelsError::loadingFailed("Vocabulary file has unexpected format");
}

using platform::ComputeUnits;

// The hub steps of one version's set: each makes the repository's required files present
// in the set folder and loads one model.
class SetSteps {
 public:
  // Keeps references to `progress` and `hub`, so both must outlive the object; the stop token is
  // held by value.
  SetSteps(const std::filesystem::path& directory, AsrModelVersion version,
           ParakeetEncoderPrecision precision, const ProgressHandler& progress, std::stop_token stop,
           AsrModelsHub& hub)
      : setFolder_(AsrModelsStorage::setFolder(directory, version, precision)),
        repository_(asr_model_version::repository(version)),
        variant_(asr_model_version::hubVariant(version, precision)),
        localOnly_(precision == ParakeetEncoderPrecision::float32),
        progress_(progress),
        stop_(std::move(stop)),
        hub_(hub) {}

  // The one place that chooses between hub and folder, so callers run the same steps for both
  // precisions. A hub step may return null, whereas a missing local file throws.
  std::shared_ptr<platform::Model> run(const std::string& fileName, ComputeUnits units) {
    if (localOnly_) return local(fileName, units);
    return step(repository_, fileName, units, variant_);
  }

  // The optional CTC head of tdtCtc110m: a copy in the set folder, else the CTC model's own
  // repository; null when neither can be had, whatever went wrong.
  std::shared_ptr<platform::Model> ctcHead(ComputeUnits units) {
    const std::string fileName(ModelNames::ASR::ctcHeadFile);
    const std::filesystem::path local = setFolder_ / fileName;
    std::error_code error;
    // With the error_code overload a failing check does not throw; it reads as "not there" and
    // leads on to the repository.
    if (std::filesystem::exists(local, error)) {
      try {
        platform::ModelConfiguration configuration;
        configuration.computeUnits = units;
        auto head = platform::Model::load(local, configuration);
        modelsLogger().info("[Beta] Loaded CTC head model from local directory");
        return head;
      } catch (const std::exception&) {
        // Not the end of the attempt: control falls out of the handler to the repository step
        // below.
        modelsLogger().warning("CTC head model found but failed to load: " + local.string());
      }
    }
    try {
      // The head comes from a different repository than the set, so the set's own variant does not
      // apply.
      auto head = step(Repo::parakeetCtc110m, fileName, units, std::nullopt);
      if (head) modelsLogger().info("[Beta] Loaded CTC head model from HF repo");
      return head;
    } catch (const std::exception& failure) {
      // The head is optional: whatever went wrong, cancellation included, the set loads
      // without it.
      modelsLogger().warning(std::string("CTC head model not available: ") + failure.what());
      return nullptr;
    }
  }

 private:
  std::shared_ptr<platform::Model> step(Repo repository, const std::string& fileName, ComputeUnits units,
                                        const std::optional<std::string>& variant) {
    // A model step can take long even from a complete cache; a cancelled caller starts no
    // further one.
    detail::throwIfCancelled(stop_);
    // The hub gets the folder above the set, not the set folder itself.
    auto models = hub_.loadModels(repository, {fileName}, setFolder_.parent_path(), units, variant,
                                  DownloadConfig::defaults(), progress_, stop_);
    const auto found = models.find(fileName);
    // A result without the requested file becomes null, which load() turns into an error naming
    // the model.
    return found == models.end() ? nullptr : found->second;
  }

  // A model of a set no hub holds (the converter's float32 sets), from the set folder.
  std::shared_ptr<platform::Model> local(const std::string& fileName, ComputeUnits units) {
    detail::throwIfCancelled(stop_);
    const std::filesystem::path path = setFolder_ / fileName;
    std::error_code error;
    // Checked first so that the caller gets the file's name and path instead of a general load
    // failure.
    if (!std::filesystem::exists(path, error)) throw AsrModelsError::modelNotFound(fileName, path);
    platform::ModelConfiguration configuration;
    configuration.computeUnits = units;
    return platform::Model::load(path, configuration);
  }

  std::filesystem::path setFolder_;
  Repo repository_;
  std::optional<std::string> variant_;
  bool localOnly_;
  // A reference, so passing a temporary handler to the constructor would leave it dangling.
  const ProgressHandler& progress_;
  std::stop_token stop_;
  AsrModelsHub& hub_;
};

}  // namespace

// Reads the version's vocabulary from the set folder. A missing file gives modelNotFound; one that
// is unreadable, malformed or of the wrong layout gives loadingFailed.
Vocabulary AsrModels::loadVocabulary(const std::filesystem::path& setFolder, AsrModelVersion version) {
  const std::string fileName = asr_model_version::vocabularyFile(version);
  const std::filesystem::path path = setFolder / fileName;
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    modelsLogger().warning("Vocabulary file not found at " + path.string() +
                           ". Please ensure the vocab file is downloaded with the models.");
    throw AsrModelsError::modelNotFound(fileName, path);
  }
  try {
    const std::optional<std::string> contents = platform::files::read(path);
    // Caught by the general handler below, so an unreadable file is logged with this text and
    // reported as a parsing failure.
    if (!contents) throw std::runtime_error("The file could not be read.");
    Vocabulary vocabulary = vocabularyFrom(platform::parseBoundedJson(*contents));
    modelsLogger().info("Loaded vocabulary with " + std::to_string(vocabulary.size()) + " tokens from " +
                        path.string());
    return vocabulary;
  } catch (const AsrModelsError&) {
    // Passed on unchanged, so the message about an unexpected format reaches the caller instead of
    // the general one below.
    throw;
  } catch (const std::exception& failure) {
    // The parser's own message goes to the log only; the caller gets a fixed text.
    modelsLogger().error("Failed to load or parse vocabulary file at " + path.string() + ": " +
                         failure.what());
    throw AsrModelsError::loadingFailed("Vocabulary parsing failed");
  }
}

namespace {

// The precision the converter wrote into the encoder's description, if it names one.
std::optional<ParakeetEncoderPrecision> describedPrecision(const platform::Model& encoder) {
  const auto& metadata = encoder.modelDescription().metadata;
  const auto found = metadata.find(std::string(platform::contract::parakeet::encoderPrecisionKey));
  // No entry means the precision is unknown, and load() then keeps the one it was asked for.
  if (found == metadata.end()) return std::nullopt;
  return parakeetEncoderPrecision(found->second);
}

}  // namespace

// Tells whether a split set's preprocessor lacks the front-end entry in its metadata. Only the
// presence of the key counts, not its value, and without a preprocessor the answer is false.
bool AsrModels::needsConversionAgain() const {
  if (!preprocessor || !usesSplitFrontend()) return false;
  const auto& metadata = preprocessor->modelDescription().metadata;
  return !metadata.contains(std::string(platform::contract::parakeet::frontEnd::metadataKey));
}

const ModelNameSet& AsrModels::requiredModelNames() { return ModelNames::ASR::requiredModels(); }

platform::ModelConfiguration AsrModels::defaultConfiguration() {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

platform::ModelConfiguration AsrModels::optimizedConfiguration(bool enableFP16) {
  platform::ModelConfiguration configuration;
  // The presence of CI decides, whatever its value: even CI=0 or an empty CI selects the CPU.
  configuration.computeUnits = std::getenv("CI") != nullptr ? platform::ComputeUnits::cpuOnly
                                                            : platform::ComputeUnits::cpuAndNeuralEngine;
  configuration.allowLowPrecisionAccumulationOnGPU = enableFP16;
  return configuration;
}

// Makes the set's files present and returns the folder that load() expects. That is `target` and
// not the set folder inside the models folder, since load() derives the set folder from it again.
std::filesystem::path AsrModels::download(const std::optional<std::filesystem::path>& directory, bool force,
                                          AsrModelVersion version, ParakeetEncoderPrecision precision,
                                          const ProgressHandler& progress, std::stop_token stop,
                                          AsrModelsHub& hub) {
  const std::filesystem::path target =
      directory.value_or(AsrModelsStorage::defaultCacheDirectory(version, precision));
  modelsLogger().info("Downloading ASR models to: " + target.string());
  if (precision == ParakeetEncoderPrecision::float32) {
    // No hub publishes such a set: one already converted is kept whatever `force` says.
    if (AsrModelsStorage::modelsExist(target, version, precision)) return target;
    throw AsrModelsError::downloadFailed(
        "no float32 set is published; convert the checkpoint with --encoder float32");
  }
  // Forcing removes the set first, which is why the test for an existing set is only the other
  // branch.
  if (force) {
    // Only the set's own folder goes: a caller's folder that merely names where the set
    // lives (a sibling or a parent of it) keeps its contents.
    std::filesystem::remove_all(AsrModelsStorage::setFolder(target, version));
  } else if (AsrModelsStorage::modelsExist(target, version, precision)) {
    modelsLogger().info("ASR models already present at: " + target.string());
    return target;
  }
  // No hub repository holds these sets in our format; where the version has a public
  // checkpoint, the set is made from it and the steps below only load what it made.
  const std::filesystem::path set = AsrModelsStorage::setFolder(target, version);
  // False is no failure here: the steps below then ask the hub for the files. convertAgain, which
  // has no such second way, throws instead.
  if (hub.installFromCheckpoint(asr_model_version::repository(version), set.parent_path(), progress, stop))
    modelsLogger().info("Made " + set.string() + " from its public checkpoint");
  SetSteps steps(target, version, precision, progress, stop, hub);
  const ComputeUnits neuralEngine = AsrModels::defaultConfiguration().computeUnits;
  // A preprocessor with a separate encoder is run on the CPU only, one that contains the encoder
  // on the default units. load() divides them in the same way.
  const bool split = !asr_model_version::hasFusedEncoder(version);
  steps.run(asr_model_version::preprocessorFile(version), split ? ComputeUnits::cpuOnly : neuralEngine);
  if (const auto encoder = asr_model_version::encoderFile(version, precision))
    steps.run(*encoder, neuralEngine);
  // The returned models are dropped; these steps are run for the files they leave in the set
  // folder.
  steps.run(asr_model_version::decoderFile(version), neuralEngine);
  steps.run(asr_model_version::jointFile(version), neuralEngine);
  // The vocabulary is not a model, so none of the steps above asks for it.
  AsrModelsStorage::ensureVocabularyDownloaded(version, precision, target, stop, hub);
  modelsLogger().info("Successfully downloaded ASR models");
  return target;
}

// Remakes a set from its checkpoint without looking at what is installed and without deleting it
// first. Loading the result is left to the caller.
void AsrModels::convertAgain(const std::filesystem::path& directory, AsrModelVersion version,
                             const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub) {
  const std::filesystem::path set = AsrModelsStorage::setFolder(directory, version);
  modelsLogger().info("Converting " + set.string() + " again from its public checkpoint");
  const Repo repo = asr_model_version::repository(version);
  if (!hub.installFromCheckpoint(repo, set.parent_path(), progress, stop))
    throw DownloadError::conversionFailed(repo.folderName(),
                                          "its public checkpoint cannot be fetched now (offline?)");
}

// Loads every part of a set in turn and returns it complete or throws. Unless overridden, the
// parts run on the units of `configuration`, or of the default configuration when none is given.
AsrModels AsrModels::load(const std::filesystem::path& directory,
                          const std::optional<platform::ModelConfiguration>& configuration,
                          AsrModelVersion version, ParakeetEncoderPrecision precision,
                          const std::optional<ComputeUnits>& encoderComputeUnits,
                          const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub) {
  modelsLogger().info("Loading ASR models from: " + directory.string());
  AsrModels models;
  models.configuration = configuration.value_or(AsrModels::defaultConfiguration());
  models.version = version;
  models.precision = precision;
  const ComputeUnits units = models.configuration.computeUnits;
  SetSteps steps(directory, version, precision, progress, stop, hub);
  // Returns a null model without logging it as loaded; the checks after the branch turn null into
  // an error.
  auto frontEnd = [&](const std::string& fileName, ComputeUnits stepUnits) {
    auto model = steps.run(fileName, stepUnits);
    if (model)
      modelsLogger().info("Loaded " + fileName +
                          " with compute units: " + platform::computeUnitsInUseName(stepUnits));
    return model;
  };

  const std::string preprocessorFile = asr_model_version::preprocessorFile(version);
  const auto encoderFile = asr_model_version::encoderFile(version, precision);
  if (asr_model_version::hasFusedEncoder(version)) {
    // With a fused encoder there is nothing separate to place, so encoderComputeUnits has no
    // effect here.
    models.preprocessor = frontEnd(preprocessorFile, units);
  } else {
    models.preprocessor = frontEnd(preprocessorFile, ComputeUnits::cpuOnly);
    // The override moves the encoder alone: with cpuOnly given, decoder and joint still use
    // `units`. The dereference relies on encoderFile naming a file for each version without a
    // fused encoder.
    models.encoder = frontEnd(*encoderFile, encoderComputeUnits.value_or(units));
  }
  if (!models.preprocessor) throw AsrModelsError::loadingFailed("Failed to load preprocessor model");
  // Testing the file name first separates a version that has no encoder from one whose encoder
  // failed to load.
  if (encoderFile && !models.encoder) {
    throw AsrModelsError::loadingFailed("Failed to load encoder model (required for split frontend)");
  }
  // What the encoder says about itself wins over the requested precision, so the field and the
  // last log line tell what was really loaded.
  if (models.encoder) models.precision = describedPrecision(*models.encoder).value_or(precision);
  models.decoder = steps.run(asr_model_version::decoderFile(version), units);
  if (!models.decoder) throw AsrModelsError::loadingFailed("Failed to load decoder model");
  const std::string jointFile = asr_model_version::jointFile(version);
  models.joint = steps.run(jointFile, units);
  if (!models.joint) {
    throw AsrModelsError::loadingFailed(
        "Failed to load joint model " + jointFile +
        (version == AsrModelVersion::v3
             ? " (required for v3; delete the models directory to force a fresh download)"
             : ""));
  }
  modelsLogger().info("Loaded " + jointFile);
  try {
    // The steps are looked up by the joint file's path and loaded with the joint's own
    // configuration. A null result is accepted quietly, and an exception costs only a warning.
    models.jointSteps = TdtJointSteps::loadBeside(
        *models.joint, AsrModelsStorage::setFolder(directory, version, precision) / jointFile,
        models.joint->configuration());
    if (models.jointSteps) modelsLogger().info("Loaded the steps of " + jointFile);
  } catch (const std::exception& failure) {
    // The whole joint decodes the same, one call per step: a set whose steps cannot be had
    // still transcribes.
    modelsLogger().warning("The steps of " + jointFile + " did not load: " + failure.what());
  }
  // Comes after the required models, so a set that can't be used fails before time is spent on an
  // optional part.
  if (version == AsrModelVersion::tdtCtc110m) models.ctcHead = steps.ctcHead(units);
  // The vocabulary is as necessary as the models: if it can't be read, the whole load throws and
  // the models loaded so far are released.
  models.vocabulary =
      AsrModels::loadVocabulary(AsrModelsStorage::setFolder(directory, version, precision), version);
  modelsLogger().info("Successfully loaded all ASR models with optimized compute units (encoder " +
                      std::string(rawValue(models.precision)) + ")");
  return models;
}

// Covers int8 sets in the default folder only. No download() runs first, so any fetching is left
// to the hub steps inside load().
AsrModels AsrModels::loadFromCache(const std::optional<platform::ModelConfiguration>& configuration,
                                   AsrModelVersion version,
                                   const std::optional<ComputeUnits>& encoderComputeUnits,
                                   const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub) {
  return load(AsrModelsStorage::defaultCacheDirectory(version), configuration, version,
              ParakeetEncoderPrecision::int8, encoderComputeUnits, progress, std::move(stop), hub);
}

// Fixed to the int8 set of v3; the caller chooses only the folder, and its default is v3's cache
// directory.
AsrModels AsrModels::loadWithAutoRecovery(const std::optional<std::filesystem::path>& directory,
                                          const std::optional<platform::ModelConfiguration>& configuration,
                                          const std::optional<ComputeUnits>& encoderComputeUnits,
                                          const ProgressHandler& progress, std::stop_token stop,
                                          AsrModelsHub& hub) {
  return load(directory.value_or(AsrModelsStorage::defaultCacheDirectory(AsrModelVersion::v3)), configuration,
              AsrModelVersion::v3, ParakeetEncoderPrecision::int8, encoderComputeUnits, progress,
              std::move(stop), hub);
}

// Passes the same version and precision to both calls, so load() looks in the set folder that
// download() checked or filled.
AsrModels AsrModels::downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                     const std::optional<platform::ModelConfiguration>& configuration,
                                     AsrModelVersion version, ParakeetEncoderPrecision precision,
                                     const std::optional<ComputeUnits>& encoderComputeUnits,
                                     const ProgressHandler& progress, std::stop_token stop,
                                     AsrModelsHub& hub) {
  // `force` is false, so a set that is already complete is not fetched again. The stop token is
  // copied here because load() still needs it.
  const std::filesystem::path folder = download(directory, false, version, precision, progress, stop, hub);
  return load(folder, configuration, version, precision, encoderComputeUnits, progress, std::move(stop), hub);
}

void AsrModels::ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision precision,
                                           const std::filesystem::path& targetDirectory, std::stop_token stop,
                                           AsrModelsHub& hub) {
  AsrModelsStorage::ensureVocabularyDownloaded(version, precision, targetDirectory, std::move(stop), hub);
}

}  // namespace rivulet
