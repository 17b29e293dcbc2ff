/*
 * Loads one language pack into a local Loaded value, publishes it whole, and then answers lookups
 * from it. loadIfNeeded runs load, which takes either the four-file path or loadStateful and
 * finishes with the constants; most accessors then copy single parts out through loadedPart.
 * Voices and the Mimi encoder are filled in later and cached beside it, and cloneVoice needs
 * loadMimiEncoderIfNeeded to have run. One mutex guards the cached state; it is held for lookups
 * and assignments but released around downloads, model loading and file reads.
 */
#include "Rivulet/tts/reridavor/ReridaVorModelStore.hpp"

#include <chrono>
#include <cstring>
#include <vector>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/StoredModelFile.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "platform/core/Files.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"

namespace rivulet {
namespace fs = std::filesystem;
namespace names = ModelNames::ReridaVOR;

// Only stores its arguments; nothing is fetched until loadIfNeeded. source must not be null, since
// load, voiceData and loadMimiEncoderIfNeeded call straight through it. These five members are
// const, so they are read without the mutex.
ReridaVorModelStore::ReridaVorModelStore(ReridaVorLanguage language, std::optional<fs::path> directory,
                                         ReridaVorPrecision precision, ReridaVorModelPlacement placement,
                                         std::shared_ptr<ReridaVorPackSource> source)
    : language_(language),
      directory_(std::move(directory)),
      precision_(precision),
      placement_(placement),
      source_(std::move(source)) {}

bool ReridaVorModelStore::isLoaded() const {
  platform::MutexLock lock(mutex_);
  return loaded_.has_value();
}

// load runs with the mutex free, so isLoaded and the accessors answer during a long load instead
// of waiting. An exception from it leaves before the assignment, so loaded_ stays empty.
void ReridaVorModelStore::loadIfNeeded() {
  if (isLoaded()) return;
  Loaded loaded = load();
  platform::MutexLock lock(mutex_);
  // Two threads can both find the store empty and both load. The first to get here wins and the
  // second result is dropped, so parts already handed out keep coming from the same load.
  if (!loaded_) loaded_ = std::move(loaded);
}

ReridaVorModelStore::Loaded ReridaVorModelStore::load() const {
  Loaded loaded;
  loaded.languageRoot = source_->ensureModels(language_, directory_, precision_, placement_);
  const fs::path& languageRoot = loaded.languageRoot;
  logger_.info(
      "Loading ReridaVOR CoreML models (language=" + std::string(ReridaVorLanguages::rawValue(language_)) +
      ", precision=" + (precision_ == ReridaVorPrecision::fp16 ? "fp16" : "int8") + ")...");
  if (placement_ == ReridaVorModelPlacement::aneState) {
    loadStateful(loaded);
  } else {
    const bool ane = placement_ == ReridaVorModelPlacement::ane;
    using platform::ComputeUnits;
    // The order is fixed: the results are read back below by position, from index 0 as
    // conditioning to index 3 as the Mimi decoder. For the ane placement the first two files
    // change, and just the step model also changes its compute units.
    const std::vector<std::pair<std::string_view, ComputeUnits>> files{
        {ane ? names::condPrefillAneFile : names::condPrefillFile, ComputeUnits::all},
        {ane ? names::flowlmStepAneFile : names::flowlmStepFileFor(precision_),
         ane ? ComputeUnits::cpuAndNeuralEngine : ComputeUnits::all},
        {names::flowDecoderFusedFile, ComputeUnits::all},
        {names::mimiDecoderFile, ComputeUnits::cpuOnly},
    };
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<platform::Model>> models;
    for (const auto& [file, units] : files) {
      platform::ModelConfiguration configuration;
      configuration.computeUnits = units;
      models.push_back(platform::Model::load(languageRoot / file, configuration));
      logger_.info("Loaded " + std::string(file) +
                   " (computeUnits=" + std::to_string(static_cast<int>(units)) + ")");
    }
    loaded.conditioning = models[0];
    loaded.flowlmStep = models[1];
    loaded.flowDecoder = models[2];
    loaded.mimiDecoder = models[3];

    const int layers = ReridaVorLanguages::transformerLayers(language_);
    using Kind = ReridaVorLayerKeys::ModelKind;
    // The ane files use a key set computed from the layer count and model kind; for the others the
    // names are discovered from the description of the model just loaded, so discovery has to come
    // after loading.
    loaded.condKeys = ane ? ReridaVorLayerKeys::aneKeys(layers, Kind::cond)
                          : ReridaVorLayerKeys::discover(loaded.conditioning->modelDescription(), Kind::cond,
                                                         layers, std::string(names::condPrefill));
    loaded.flowlmKeys =
        ane ? ReridaVorLayerKeys::aneKeys(layers, Kind::flowlm)
            : ReridaVorLayerKeys::discover(loaded.flowlmStep->modelDescription(), Kind::flowlm, layers,
                                           std::string(names::flowlmStep));
    loaded.mimiKeys = ReridaVorMimiKeys::discover(loaded.mimiDecoder->modelDescription());
    logger_.info("All ReridaVOR models loaded in " + StoredModelFile::secondsSince(start) + "s");
  }
  loaded.constants =
      std::make_shared<const ReridaVorConstantsBundle>(ReridaVorConstantsLoader::load(languageRoot));
  logger_.info("ReridaVOR constants loaded");
  return loaded;
}

// Fills just stateModels, mimiDecoder and mimiKeys. conditioning, flowlmStep, flowDecoder and both
// layer-key fields stay empty, which makes their throwing accessors report them as missing for
// this placement.
void ReridaVorModelStore::loadStateful(Loaded& loaded) const {
  const auto start = std::chrono::steady_clock::now();
  const auto function = [&](std::string_view name) {
    platform::ModelConfiguration configuration;
    configuration.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
    // Both handles come from the same file; the function name is what tells them apart.
    // loaded.languageRoot has to be set before this lambda runs, which load does first.
    configuration.functionName = std::string(name);
    return platform::Model::load(loaded.languageRoot / names::pocketStateFile, configuration);
  };
  loaded.stateModels =
      ReridaVorStateModels{function(names::StateFunction::prefill), function(names::StateFunction::generate)};
  logger_.info("Loaded " + std::string(names::pocketStateFile) +
               " (functions: prefill, generate; computeUnits=" +
               platform::computeUnitsInUseName(platform::ComputeUnits::cpuAndNeuralEngine) + ")");
  platform::ModelConfiguration mimi;
  mimi.computeUnits = platform::ComputeUnits::cpuOnly;
  loaded.mimiDecoder = platform::Model::load(loaded.languageRoot / names::mimiDecoderFile, mimi);
  loaded.mimiKeys = ReridaVorMimiKeys::discover(loaded.mimiDecoder->modelDescription());
  logger_.info("Loaded " + std::string(names::mimiDecoderFile) + " (computeUnits=cpuOnly)");
  logger_.info("ReridaVOR state-pipeline models loaded in " + StoredModelFile::secondsSince(start) + "s");
}

// Field is deduced from the member pointer, so one body serves shared pointers and optionals: both
// test false when empty, and just the optional has value(), which selects the branch. For example
// &Loaded::condKeys yields a ReridaVorLayerKeys, while &Loaded::flowDecoder yields another
// shared_ptr to the same model. The copy is made under the lock, so no caller keeps a reference
// into loaded_.
template <typename Field>
auto ReridaVorModelStore::loadedPart(Field Loaded::*field, const char* missing) const {
  platform::MutexLock lock(mutex_);
  if (loaded_) {
    const Field& value = (*loaded_).*field;
    if (value) {
      // An optional part gives its value; a model or the constants are handed out shared.
      if constexpr (requires { value.value(); }) {
        return *value;
      } else {
        return value;
      }
    }
  }
  throw ReridaVORError::modelNotFound(missing);
}

ReridaVorStateModels ReridaVorModelStore::stateModels() const {
  return loadedPart(&Loaded::stateModels, "ReridaVOR state models not loaded");
}

std::shared_ptr<platform::Model> ReridaVorModelStore::condStep() const {
  return loadedPart(&Loaded::conditioning, "ReridaVOR cond_step model not loaded");
}

std::shared_ptr<platform::Model> ReridaVorModelStore::condPrefill() const {
  return loadedPart(&Loaded::conditioning, "ReridaVOR cond_prefill model not loaded");
}

bool ReridaVorModelStore::hasCondPrefill() const {
  platform::MutexLock lock(mutex_);
  return loaded_ && loaded_->conditioning;
}

// nullopt covers two cases: no pack yet, or a pack loaded for aneState, which sets no condKeys.
// condStepLayerKeys throws for the same two.
std::optional<ReridaVorLayerKeys> ReridaVorModelStore::condPrefillStepLayerKeys() const {
  platform::MutexLock lock(mutex_);
  if (!loaded_) return std::nullopt;
  return loaded_->condKeys;
}

std::shared_ptr<platform::Model> ReridaVorModelStore::flowlmStep() const {
  return loadedPart(&Loaded::flowlmStep, "ReridaVOR flowlm_step model not loaded");
}

std::shared_ptr<platform::Model> ReridaVorModelStore::flowDecoder() const {
  return loadedPart(&Loaded::flowDecoder, "ReridaVOR flow_decoder model not loaded");
}

std::shared_ptr<platform::Model> ReridaVorModelStore::mimiDecoder() const {
  return loadedPart(&Loaded::mimiDecoder, "ReridaVOR mimi_decoder model not loaded");
}

std::shared_ptr<const ReridaVorConstantsBundle> ReridaVorModelStore::constants() const {
  return loadedPart(&Loaded::constants, "ReridaVOR constants not loaded");
}

ReridaVorLayerKeys ReridaVorModelStore::condStepLayerKeys() const {
  return loadedPart(&Loaded::condKeys, "ReridaVOR cond_step layer keys not discovered");
}

ReridaVorLayerKeys ReridaVorModelStore::flowLMStepLayerKeys() const {
  return loadedPart(&Loaded::flowlmKeys, "ReridaVOR flowlm_step layer keys not discovered");
}

ReridaVorMimiKeys ReridaVorModelStore::mimiDecoderKeys() const {
  return loadedPart(&Loaded::mimiKeys, "ReridaVOR mimi_decoder keys not discovered");
}

fs::path ReridaVorModelStore::repoDir() const {
  platform::MutexLock lock(mutex_);
  if (!loaded_) throw ReridaVORError::modelNotFound("ReridaVOR repository not loaded");
  return loaded_->languageRoot;
}

ReridaVorVoiceData ReridaVorModelStore::voiceData(const std::string& name) {
  fs::path languageRoot;
  {
    platform::MutexLock lock(mutex_);
    if (const auto found = voices_.find(name); found != voices_.end()) return found->second;
    if (!loaded_) throw ReridaVORError::modelNotFound("ReridaVOR repository not loaded");
    // Copied so that the path can be used after the lock ends; ensureVoice may have to fetch the
    // voice, and holding the mutex meanwhile would stall the accessors.
    languageRoot = loaded_->languageRoot;
  }
  ReridaVorVoiceData voice = source_->ensureVoice(name, language_, languageRoot);
  platform::MutexLock lock(mutex_);
  // If two threads resolved the same name, the later result replaces the earlier one. The return
  // copies the voice before the lock is released, so the caller's value does not depend on the
  // map.
  return voices_.insert_or_assign(name, std::move(voice)).first->second;
}

void ReridaVorModelStore::loadMimiEncoderIfNeeded() {
  {
    platform::MutexLock lock(mutex_);
    if (mimiEncoder_) return;
  }
  platform::ModelConfiguration configuration;
  configuration.computeUnits = platform::ComputeUnits::cpuAndGPU;
  std::optional<fs::path> location;
  bool packLocal = false;
  // English goes straight to the shared encoder. Another language first asks for its own; nullopt
  // there is a normal answer and leads to the shared one, while an exception ends the call with no
  // encoder set.
  if (language_ != ReridaVorLanguage::english) {
    location = source_->ensurePackMimiEncoder(language_, directory_);
    packLocal = location.has_value();
  }
  if (!location) location = source_->ensureMimiEncoder(directory_);
  logger_.info(packLocal ? "Loading pack-local Mimi encoder (" +
                               std::string(ReridaVorLanguages::rawValue(language_)) + ")..."
                         : std::string("Loading Mimi encoder for voice cloning..."));
  const auto start = std::chrono::steady_clock::now();
  std::shared_ptr<platform::Model> model = platform::Model::load(*location, configuration);
  logger_.info("Mimi encoder loaded in " + StoredModelFile::secondsSince(start) + "s");
  platform::MutexLock lock(mutex_);
  // The model and its flag change under one lock, so encoder never pairs a model with the other
  // kind's flag.
  mimiEncoder_ = std::move(model);
  mimiEncoderIsPackLocal_ = packLocal;
}

bool ReridaVorModelStore::isMimiEncoderAvailable() const {
  platform::MutexLock lock(mutex_);
  if (!loaded_) return false;
  std::error_code error;
  // The pack's encoder is looked for in the language root and the shared one two levels up: for a
  // root of repo/a/b that is repo. The error_code overload makes a failed lookup count as absent
  // rather than throw.
  return fs::exists(loaded_->languageRoot / names::mimiEncoderV3File, error) ||
         fs::exists(loaded_->languageRoot.parent_path().parent_path() / names::mimiEncoderFile, error);
}

namespace {

// A raw float32 file of exactly `count` values, or nullopt (with a warning for a wrong size).
std::optional<std::vector<float>> loadFloatBin(const fs::path& file, std::size_t count,
                                               const AppLogger& logger) {
  std::optional<std::string> bytes;
  try {
    bytes = platform::files::read(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!bytes) return std::nullopt;
  // The exact size check is what lets memcpy fill the vector: 32768 values need 131072 bytes, and
  // a file of 131068 is refused.
  if (bytes->size() != count * sizeof(float)) {
    logger.warning("ReridaVOR projection file " + file.filename().string() + " has " +
                   std::to_string(bytes->size()) + " bytes, expected " +
                   std::to_string(count * sizeof(float)) + "; ignoring.");
    return std::nullopt;
  }
  std::vector<float> values(count);
  std::memcpy(values.data(), bytes->data(), bytes->size());
  return values;
}

}  // namespace

std::optional<ReridaVorVoiceCloner::SpeakerProjection> ReridaVorModelStore::speakerProjection(
    const fs::path& languageRoot) {
  {
    platform::MutexLock lock(mutex_);
    if (speakerProjection_) return speakerProjection_;
  }
  constexpr std::size_t kValues = 1024 * 32;
  const auto pinv = loadFloatBin(languageRoot.parent_path().parent_path() / names::encoderRecoverPinvFile,
                                 kValues, logger_);
  // The second file is tried only after the first succeeds, because a projection is built just
  // from the pair.
  const auto target = pinv
                          ? loadFloatBin(languageRoot / names::constantsBinDir / names::speakerProjWeightFile,
                                         kValues, logger_)
                          : std::nullopt;
  if (pinv && target) {
    platform::MutexLock lock(mutex_);
    speakerProjection_ = ReridaVorVoiceCloner::SpeakerProjection{*pinv, *target};
    return speakerProjection_;
  }
  // The English pack's voices come from the shared encoder itself; the others clone badly.
  const std::string pack(ReridaVorLanguages::rawValue(language_));
  if (language_ == ReridaVorLanguage::english) return std::nullopt;
  if (ReridaVorLanguages::transformerLayers(language_) == 6) {
    logger_.warning(
        "ReridaVOR live voice cloning for the " + pack + " (6-layer) pack requires the pack-local " +
        std::string(names::mimiEncoderV3File) +
        ", which is unavailable — the shared-encoder fallback produces garbled/truncated output for "
        "this pack. Retry once the encoder can be downloaded, or use the 24-layer variant (" +
        pack + "_24l).");
  } else {
    logger_.warning("ReridaVOR speaker projection assets missing for " + pack + " (need " +
                    std::string(names::encoderRecoverPinvFile) + " at repo root and " +
                    std::string(names::speakerProjWeightFile) + " in " + std::string(names::constantsBinDir) +
                    "). Live voice cloning will not place the voice correctly until they are available.");
  }
  return std::nullopt;
}

// The returned shared_ptr keeps the encoder alive through the clone, even if another load replaces
// mimiEncoder_. projection is an out parameter and is left as passed when the encoder is
// pack-local or no pack is loaded.
std::shared_ptr<platform::Model> ReridaVorModelStore::encoder(
    std::optional<ReridaVorVoiceCloner::SpeakerProjection>& projection) {
  std::optional<fs::path> languageRoot;
  std::shared_ptr<platform::Model> model;
  bool packLocal = false;
  {
    platform::MutexLock lock(mutex_);
    if (!mimiEncoder_) {
      throw ReridaVORError::modelNotFound("Mimi encoder not loaded. Call loadMimiEncoderIfNeeded() first.");
    }
    model = mimiEncoder_;
    packLocal = mimiEncoderIsPackLocal_;
    // Copied here because speakerProjection locks the same mutex itself, so it has to be called
    // after this block.
    if (loaded_) languageRoot = loaded_->languageRoot;
  }
  // The shared encoder speaks its own conditioning space; the pack's projection maps it over.
  if (!packLocal && languageRoot) projection = speakerProjection(*languageRoot);
  return model;
}

// The cloning itself runs with the mutex free, so it does not hold up lookups or voice loading on
// other threads.
ReridaVorVoiceData ReridaVorModelStore::cloneVoice(std::span<const float> samples) {
  std::optional<ReridaVorVoiceCloner::SpeakerProjection> projection;
  const auto model = encoder(projection);
  return ReridaVorVoiceCloner::cloneVoice(samples, *model, projection);
}

ReridaVorVoiceData ReridaVorModelStore::cloneVoice(const fs::path& audio) {
  std::optional<ReridaVorVoiceCloner::SpeakerProjection> projection;
  const auto model = encoder(projection);
  return ReridaVorVoiceCloner::cloneVoice(audio, *model, projection);
}

}  // namespace rivulet
