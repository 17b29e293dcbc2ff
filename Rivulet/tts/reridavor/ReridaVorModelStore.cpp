#include "Rivulet/tts/reridavor/ReridaVorModelStore.hpp"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsLoader.hpp"
#include "platform/core/Files.hpp"

namespace rivulet {
namespace fs = std::filesystem;
namespace names = ModelNames::ReridaVOR;

namespace {

std::string seconds(std::chrono::steady_clock::time_point start) {
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  char text[32];
  std::snprintf(text, sizeof text, "%.2fs", elapsed);
  return text;
}

}  // namespace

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

void ReridaVorModelStore::loadIfNeeded() {
  if (isLoaded()) return;
  Loaded loaded = load();
  platform::MutexLock lock(mutex_);
  if (!loaded_) loaded_ = std::move(loaded);
}

ReridaVorModelStore::Loaded ReridaVorModelStore::load() const {
  const fs::path languageRoot = source_->ensureModels(language_, directory_, precision_, placement_);
  logger_.info(
      "Loading ReridaVOR CoreML models (language=" + std::string(ReridaVorLanguages::rawValue(language_)) +
      ", precision=" + (precision_ == ReridaVorPrecision::fp16 ? "fp16" : "int8") + ")...");
  if (placement_ == ReridaVorModelPlacement::aneState) return loadStateful(languageRoot);
  const bool ane = placement_ == ReridaVorModelPlacement::ane;
  using platform::ComputeUnits;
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
    logger_.info("Loaded " + std::string(file) + " (computeUnits=" + std::to_string(static_cast<int>(units)) +
                 ")");
  }

  const int layers = ReridaVorLanguages::transformerLayers(language_);
  using Kind = ReridaVorLayerKeys::ModelKind;
  Loaded loaded;
  ReridaVorPipeline& pipeline = loaded.pipeline;
  pipeline.condKeys = ane ? ReridaVorLayerKeys::aneKeys(layers, Kind::cond)
                          : ReridaVorLayerKeys::discover(models[0]->modelDescription(), Kind::cond, layers,
                                                         std::string(names::condPrefill));
  pipeline.flowlmKeys = ane ? ReridaVorLayerKeys::aneKeys(layers, Kind::flowlm)
                            : ReridaVorLayerKeys::discover(models[1]->modelDescription(), Kind::flowlm,
                                                           layers, std::string(names::flowlmStep));
  pipeline.condPrefillKeys = pipeline.condKeys;
  pipeline.mimiKeys = ReridaVorMimiKeys::discover(models[3]->modelDescription());
  logger_.info("All ReridaVOR models loaded in " + seconds(start));
  pipeline.constants =
      std::make_shared<const ReridaVorConstantsBundle>(ReridaVorConstantsLoader::load(languageRoot));
  logger_.info("ReridaVOR constants loaded");

  // One conditioning model serves both the per-token and the batched prefill.
  pipeline.condStep = models[0];
  pipeline.condPrefill = models[0];
  pipeline.useCondPrefill = true;
  pipeline.flowlmStep = models[1];
  pipeline.flowDecoder = models[2];
  pipeline.mimiDecoder = models[3];
  pipeline.languageRoot = languageRoot;
  loaded.languageRoot = languageRoot;
  return loaded;
}

ReridaVorModelStore::Loaded ReridaVorModelStore::loadStateful(const fs::path& languageRoot) const {
  const auto start = std::chrono::steady_clock::now();
  const auto function = [&](std::string_view name) {
    platform::ModelConfiguration configuration;
    configuration.computeUnits = platform::ComputeUnits::cpuAndNeuralEngine;
    configuration.functionName = std::string(name);
    auto model = platform::Model::load(languageRoot / names::pocketStateFile, configuration);
    logger_.info("Loaded " + std::string(names::pocketStateFile) + " function " + std::string(name));
    return model;
  };
  Loaded loaded;
  ReridaVorPipeline& pipeline = loaded.pipeline;
  pipeline.stateModels =
      ReridaVorStateModels{function(names::StateFunction::prefill), function(names::StateFunction::generate)};
  platform::ModelConfiguration mimi;
  mimi.computeUnits = platform::ComputeUnits::cpuOnly;
  pipeline.mimiDecoder = platform::Model::load(languageRoot / names::mimiDecoderFile, mimi);
  pipeline.mimiKeys = ReridaVorMimiKeys::discover(pipeline.mimiDecoder->modelDescription());
  logger_.info("All ReridaVOR models loaded in " + seconds(start));
  pipeline.constants =
      std::make_shared<const ReridaVorConstantsBundle>(ReridaVorConstantsLoader::load(languageRoot));
  logger_.info("ReridaVOR constants loaded");
  pipeline.languageRoot = languageRoot;
  loaded.languageRoot = languageRoot;
  return loaded;
}

ReridaVorPipeline ReridaVorModelStore::pipeline() const {
  platform::MutexLock lock(mutex_);
  if (!loaded_) throw ReridaVORError::modelNotFound("ReridaVOR constants not loaded");
  return loaded_->pipeline;
}

std::shared_ptr<const ReridaVorConstantsBundle> ReridaVorModelStore::constants() const {
  platform::MutexLock lock(mutex_);
  if (!loaded_) throw ReridaVORError::modelNotFound("ReridaVOR constants not loaded");
  return loaded_->pipeline.constants;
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
    languageRoot = loaded_->languageRoot;
  }
  ReridaVorVoiceData voice = source_->ensureVoice(name, language_, languageRoot);
  platform::MutexLock lock(mutex_);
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
  logger_.info("Mimi encoder loaded in " + seconds(start));
  platform::MutexLock lock(mutex_);
  mimiEncoder_ = std::move(model);
  mimiEncoderIsPackLocal_ = packLocal;
}

bool ReridaVorModelStore::isMimiEncoderAvailable() const {
  platform::MutexLock lock(mutex_);
  if (!loaded_) return false;
  std::error_code error;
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
    if (loaded_) languageRoot = loaded_->languageRoot;
  }
  // The shared encoder speaks its own conditioning space; the pack's projection maps it over.
  if (!packLocal && languageRoot) {
    constexpr std::size_t kValues = 1024 * 32;
    const auto pinv = loadFloatBin(languageRoot->parent_path().parent_path() / names::encoderRecoverPinvFile,
                                   kValues, logger_);
    const auto target =
        pinv ? loadFloatBin(*languageRoot / names::constantsBinDir / names::speakerProjWeightFile, kValues,
                            logger_)
             : std::nullopt;
    if (pinv && target) projection = ReridaVorVoiceCloner::SpeakerProjection{*pinv, *target};
  }
  return model;
}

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
