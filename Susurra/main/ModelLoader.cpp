/*
 * Turns a configured or downloaded folder into loaded stages and a tokenizer, keeping the model
 * state and timings current on the way. setup has to leave a folder in the shared state first,
 * because load throws without one. load checks the model files, loads the stages that are package
 * models and then reaches the tokenizer step through the main object. loadIfNeeded takes the same
 * path under a lock.
 */
#include "Susurra/main/ModelLoader.hpp"

#include <chrono>
#include <cstdio>

#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoding.hpp"
#include "Susurra/encoding/AudioEncoding.hpp"
#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/main/SusurraStages.hpp"
#include "Susurra/main/SusurraState.hpp"
#include "Susurra/main/SusurraSteps.hpp"
#include "Susurra/models/Constants.hpp"
#include "Susurra/models/ModelUtilities.hpp"
#include "Susurra/models/WhisperMLModel.hpp"
#include "Susurra/tokenizer/TokenizerLoading.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/hub/HubApiWrapper.hpp"
#include "Tallow/ml/ModelUtilities.hpp"

namespace susurra {
namespace {

using tallow::Logging;
using tallow::ModelState;
using Clock = std::chrono::steady_clock;

// The logits size that marks an English-only decoder; loadTokenizer treats every other size, such
// as 51865, as multilingual.
constexpr std::int64_t kEnglishOnlyVocabulary = 51864;

// Reads a steady clock, so a change of the system time during a load cannot distort the result.
double secondsSinceLoadStart(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string twoDecimals(double value) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f", value);
  return buffer;
}

// The stage's model, when the stage is one the package loads from the model folder.
template <typename Stage>
WhisperMLModel* asModel(const std::shared_ptr<Stage>& stage) {
  // Null for an empty stage and for one that is not a WhisperMLModel; callers then skip it. The
  // pointer owns nothing, so the stage must stay set in stages_ while it is used.
  return dynamic_cast<WhisperMLModel*>(stage.get());
}

}  // namespace

ModelLoader::ModelLoader(SusurraState& state, SusurraStages& stages, SusurraSteps& steps)
    : state_(state), stages_(stages), steps_(steps) {}

ModelCatalog::HubAccess ModelLoader::hubAccess(const SusurraConfig& config) {
  ModelCatalog::HubAccess hub;
  hub.repo = config.modelRepo.value_or(ModelCatalog::kDefaultModelRepo);
  hub.downloadBase = config.downloadBase;
  hub.token = config.modelToken;
  hub.remoteConfigName = Constants::defaultRemoteConfigName;
  hub.endpoint = config.modelEndpoint.value_or(Constants::defaultRemoteEndpoint);
  return hub;
}

void ModelLoader::setup(const std::optional<std::string>& model, const ModelCatalog::HubAccess& hub,
                        const std::optional<std::string>& folder, bool download) {
  if (folder) {
    // A given folder wins over `model` and `download` and is not checked here; load finds out
    // whether its model files exist.
    state_.setModelFolder(std::filesystem::path(*folder));
    return;
  }
  // The folder in the state stays as it was, so a later load fails if none had been set.
  if (!download) return;
  // With no model named, the support table picks this machine's default; a failed fetch falls back
  // to the built-in table.
  const std::string variant = model ? *model : ModelCatalog::recommendedRemoteModels(hub).defaultModel;
  try {
    state_.setModelFolder(ModelCatalog::download(variant, hub, state_.useBackgroundDownloadSession()));
  } catch (const std::exception& error) {
    throw WhisperError::modelsUnavailable(
        std::string("Model not found. Please check the model or repo name and try again.\nError: ") +
        error.what());
  }
}

void ModelLoader::loadIfNeeded() {
  platform::MutexLock lock(onDemandLoadMutex_);
  // Check and load share the lock: a second caller waits, then finds `loaded` and returns. A
  // merely prewarmed object still gets the full load, and after a failed one the next caller tries
  // again.
  if (state_.modelState() != ModelState::loaded) steps_.loadModels(false);
}

void ModelLoader::load(bool prewarmMode) {
  state_.setModelState(prewarmMode ? ModelState::prewarming : ModelState::loading);
  const auto start = Clock::now();
  try {
    const auto folder = state_.modelFolder();
    if (!folder) throw WhisperError::modelsUnavailable("Model folder is not set.");
    Logging::debug("Loading models from", folder->string(),
                   "with prewarmMode:", prewarmMode ? "true" : "false");

    const auto melPath = tallow::ModelUtilities::detectModelURL(*folder, "MelSpectrogram");
    const auto encoderPath = tallow::ModelUtilities::detectModelURL(*folder, "AudioEncoder");
    const auto decoderPath = tallow::ModelUtilities::detectModelURL(*folder, "TextDecoder");
    // All three files must exist before the first stage is loaded, even the file of a stage that
    // is skipped below.
    for (const auto& path : {melPath, encoderPath, decoderPath}) {
      if (!std::filesystem::exists(path)) {
        throw WhisperError::modelsUnavailable("Model file not found at " + path.string());
      }
    }
    const auto compute = state_.modelCompute();

    if (auto* stage = asModel(stages_.featureExtractor())) {
      Logging::debug("Loading feature extractor");
      stage->loadModel(melPath, compute.melCompute, prewarmMode);
      Logging::debug("Loaded feature extractor");
    }
    if (auto* stage = asModel(stages_.textDecoder())) {
      Logging::debug("Loading text decoder");
      const auto stageStart = Clock::now();
      stage->loadModel(decoderPath, compute.textDecoderCompute, prewarmMode);
      const double elapsed = secondsSinceLoadStart(stageStart);
      // The conditional picks the field to write: a prewarm of 2.5 s sets
      // decoderSpecializationTime to 2.5 and leaves decoderLoadTime alone.
      state_.updateTimings([&](TranscriptionTimings& t) {
        (prewarmMode ? t.decoderSpecializationTime : t.decoderLoadTime) = elapsed;
      });
      Logging::debug("Loaded text decoder in", twoDecimals(elapsed) + "s");
    }
    if (auto* stage = asModel(stages_.audioEncoder())) {
      Logging::debug("Loading audio encoder");
      const auto stageStart = Clock::now();
      stage->loadModel(encoderPath, compute.audioEncoderCompute, prewarmMode);
      const double elapsed = secondsSinceLoadStart(stageStart);
      state_.updateTimings([&](TranscriptionTimings& t) {
        (prewarmMode ? t.encoderSpecializationTime : t.encoderLoadTime) = elapsed;
      });
      Logging::debug("Loaded audio encoder in", twoDecimals(elapsed) + "s");
    }

    // A prewarm stops before the tokenizer; its time is kept for the total of a later full load.
    if (prewarmMode) {
      state_.updateTimings(
          [&](TranscriptionTimings& t) { t.prewarmLoadTime = secondsSinceLoadStart(start); });
      state_.setModelState(ModelState::prewarmed);
      return;
    }
    // Has to follow the stages, because the variant comes from sizes that the encoder and decoder
    // report.
    steps_.loadTokenizerIfNeeded();
    double loading = 0;
    state_.updateTimings([&](TranscriptionTimings& t) {
      // The total includes an earlier prewarm: 1.5 s now after a 4 s prewarm gives 5.5 s.
      t.modelLoading = secondsSinceLoadStart(start) + t.prewarmLoadTime;
      loading = t.modelLoading;
    });
    // Set only once the tokenizer step is done, since loadIfNeeded takes `loaded` to mean ready
    // for use.
    state_.setModelState(ModelState::loaded);
    Logging::info("Loaded models for whisper size:", description(state_.modelVariant()), "in",
                  twoDecimals(loading) + "s");
  } catch (...) {
    // The state says unloaded, so no stage may keep a model: neither one this run loaded
    // nor one an earlier load left behind.
    unloadStages();
    state_.setModelState(ModelState::unloaded);
    throw;
  }
}

void ModelLoader::loadTokenizer() {
  if (stages_.tokenizer()) {
    Logging::debug("Tokenizer already exists on Susurra, skipping load");
    return;
  }
  auto decoder = stages_.textDecoder();
  auto encoder = stages_.audioEncoder();
  if (!decoder || !encoder) throw WhisperError::tokenizerUnavailable("Tokenizer is unavailable");
  const auto logitsSize = decoder->logitsSize();
  const auto embedSize = encoder->embedSize();
  if (!logitsSize || !embedSize) throw WhisperError::tokenizerUnavailable("Tokenizer is unavailable");
  decoder->setIsModelMultilingual(logitsSize.value() != kEnglishOnlyVocabulary);
  const ModelVariant variant = ModelUtilities::detectVariant(logitsSize.value(), embedSize.value());
  state_.setModelVariant(variant);
  Logging::debug("Loading tokenizer for", description(variant));
  const auto start = Clock::now();

  std::vector<std::filesystem::path> searchPaths;
  if (auto folder = state_.modelFolder()) {
    searchPaths.push_back(*folder);
    // The second place to search is where a hub client based in the model folder would keep the
    // tokenizer's repository.
    const tallow::HubApiWrapper hub(*folder, std::nullopt, std::nullopt, false);
    searchPaths.push_back(hub.localRepoLocation(
        tallow::Repo{ModelUtilities::tokenizerNameForVariant(variant), tallow::RepoType::models}));
  }
  auto loaded = ModelUtilities::loadTokenizer(variant, state_.tokenizerFolder(), searchPaths,
                                              state_.useBackgroundDownloadSession());
  const double elapsed = secondsSinceLoadStart(start);
  state_.updateTimings([&](TranscriptionTimings& t) { t.tokenizerLoadTime = elapsed; });
  stages_.setTokenizer(std::move(loaded));
  Logging::debug("Loaded tokenizer in", twoDecimals(elapsed) + "s");
}

// Folder and tokenizer stay set, so a later load uses the same folder and loadTokenizer returns
// early.
void ModelLoader::unload() {
  state_.setModelState(ModelState::unloading);
  unloadStages();
  state_.setModelState(ModelState::unloaded);
  Logging::info("Unloaded all models");
}

// Also runs when load fails before any stage was loaded, so unloadModel has to accept a stage
// without a model. Stages that are not package models are left alone.
void ModelLoader::unloadStages() {
  if (auto* stage = asModel(stages_.featureExtractor())) stage->unloadModel();
  if (auto* stage = asModel(stages_.audioEncoder())) stage->unloadModel();
  if (auto* stage = asModel(stages_.textDecoder())) stage->unloadModel();
}

}  // namespace susurra
