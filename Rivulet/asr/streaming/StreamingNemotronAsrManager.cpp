/*
 * Loads the recognizer's models and tears its stream down again. Both loading paths end in
 * loadFolder, which settles config_ first because the audio windows, the stream caches and the
 * encoder probe are all sized from it. Fresh states must exist before the probe runs, and they are
 * restarted after it. Public methods take the mutex and then call private helpers that expect it
 * to be held. reset() and cleanup() share resetStream(), and cleanup() then drops the models as
 * well.
 */
#include "Rivulet/asr/streaming/StreamingNemotronAsrManager.hpp"

#include <cmath>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace names = ModelNames::NemotronStreaming;
namespace features = platform::contract::streaming::nemotron::features;

// Built once, on the first call. The metadata and the fused decoder_joint are left out because
// loadFolder can do without either.
const ModelNameSet& requiredFiles() {
  static const ModelNameSet set =
      makeNameSet({names::encoderInt8File, names::decoderFile, names::jointFile, names::tokenizer});
  return set;
}

}  // namespace

// Loads nothing: until a load has filled windows_ and the models, requireModels() throws. An empty
// modelLoader is replaced by the platform's, so loadFolder can call modelLoader_ without a check.
StreamingNemotronAsrManager::StreamingNemotronAsrManager(
    std::optional<platform::ModelConfiguration> configuration,
    std::optional<NemotronChunkSize> requestedChunkSize, FolderModelLoader modelLoader)
    : requestedChunkSize_(requestedChunkSize),
      modelLoader_(modelLoader ? std::move(modelLoader) : platformModelLoader()),
      mlConfiguration_(configuration.value_or(
          MLModelConfigurationUtils::defaultConfiguration(platform::ComputeUnits::cpuAndNeuralEngine))) {}

// Reads config_, so the number can change once a load has read the folder's metadata.
std::string StreamingNemotronAsrManager::displayName() const {
  platform::MutexLock lock(mutex_);
  return "Nemotron 0.6B (" + std::to_string(config_.chunkMs) + "ms)";
}

void StreamingNemotronAsrManager::setPartialCallback(TranscriptCallback callback) {
  platform::MutexLock lock(mutex_);
  partialCallback_ = std::move(callback);
}

void StreamingNemotronAsrManager::loadModels(const std::filesystem::path& folder) {
  platform::MutexLock lock(mutex_);
  loadFolder(folder);
}

void StreamingNemotronAsrManager::loadFolder(const std::filesystem::path& folder) {
  logger_.info("Loading Nemotron CoreML models from " + folder.string() + "...");
  // An empty value tells fromFile that no chunk length was asked for. With neither a request nor a
  // metadata file, config_ keeps the value it already has.
  const std::optional<std::int64_t> requestedMs =
      requestedChunkSize_ ? std::optional<std::int64_t>(requestedChunkSize_->rawValue()) : std::nullopt;
  if (std::filesystem::exists(folder / names::metadata)) {
    config_ = NemotronStreamingConfig::fromFile(folder / names::metadata, requestedMs);
    logger_.info("Loaded config: " + std::to_string(config_.chunkMs) + "ms chunks, " +
                 std::to_string(config_.chunkMelFrames) + " mel frames");
  } else if (requestedMs) {
    // Without metadata the folder is the requested chunk length's; its geometry follows.
    config_ = NemotronStreamingConfig::forChunkMs(*requestedMs);
  }
  // Replaces the windows of an earlier load, so the position in the stream starts over with the
  // new geometry. It has to follow the choice of config_ above.
  windows_.emplace(static_cast<std::size_t>(config_.firstChunkSamples()),
                   static_cast<std::size_t>(config_.chunkSamples()), static_cast<int>(config_.melFeatures));
  encoder_ = modelLoader_(folder / names::encoderInt8File, mlConfiguration_);
  decoder_ = modelLoader_(folder / names::decoderFile, mlConfiguration_);
  joint_ = modelLoader_(folder / names::jointFile, mlConfiguration_);
  // When present, decodeChunk uses this model in place of the separate decoder and joint. Those
  // two are still loaded, and requireModels() insists on them.
  if (std::filesystem::exists(folder / names::decoderJointFile)) {
    decoderJoint_ = modelLoader_(folder / names::decoderJointFile, mlConfiguration_);
    logger_.info("Loaded fused decoder_joint (B1) — merged inner-loop path enabled");
  }
  tokenizer_ = std::make_shared<const Tokenizer>(folder / names::tokenizer);
  // Comes before the probe, which throws notInitialized when a cache is absent.
  resetStates();
  if (!probeEncoder())
    throw ASRError::encoderInstantiationFailed(
        "Nemotron int8 encoder returned all-zero output on a load-time probe — the encoder program did not "
        "instantiate; re-download or update the encoder model.");
  // The first real chunk starts from fresh states, not from those set up for the probe.
  resetStates();
  logger_.info("Nemotron models loaded successfully (" + std::to_string(config_.chunkMs) + "ms chunks).");
}

void StreamingNemotronAsrManager::loadModels(const std::optional<std::filesystem::path>& parent,
                                             const std::optional<platform::ModelConfiguration>& configuration,
                                             const ProgressHandler& progressHandler) {
  platform::MutexLock lock(mutex_);
  // Replaces the stored configuration for good: a later load without one uses this again.
  if (configuration) mlConfiguration_ = *configuration;
  const std::filesystem::path parentDirectory =
      parent.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const Repo repo = requestedChunkSize_ ? requestedChunkSize_->repo() : Repo(Repo::nemotronStreaming2240);
  // The lambda calls loadFolder, not the public overload, because this call already holds the
  // mutex. It stays held until installAndLoad returns, so every other locking call waits that
  // long.
  StreamingAsrUtils::installAndLoad(repo, parentDirectory, requiredFiles(), progressHandler, logger_,
                                    [&](const std::filesystem::path& folder)
                                        QUEDRA_NO_THREAD_SAFETY_ANALYSIS { loadFolder(folder); });
}

bool StreamingNemotronAsrManager::encoderProducesNonZeroOutput() {
  platform::MutexLock lock(mutex_);
  return probeEncoder();
}

// Runs the encoder once on a made-up mel input of totalMelFrames frames with the current caches.
// The output caches are not stored, so stream_ is not reassigned here.
bool StreamingNemotronAsrManager::probeEncoder() {
  if (!encoder_ || !stream_.cacheChannel || !stream_.cacheTime || !stream_.cacheLen)
    throw ASRError::notInitialized();
  platform::MultiArray mel({1, config_.melFeatures, config_.totalMelFrames},
                           platform::MultiArrayDataType::float32);
  float* values = mel.data<float>();
  // Values repeat in 17 steps from 0.10 (i = 0) to 0.26 (i = 16), then 0.10 again at i = 17. None
  // is zero, so an all-zero answer cannot be blamed on a silent input.
  for (std::int64_t i = 0; i < mel.count(); ++i) values[i] = static_cast<float>(i % 17) * 0.01f + 0.1f;
  const platform::DictionaryFeatureProvider output =
      encoder_->prediction(platform::DictionaryFeatureProvider({
          {std::string(features::mel), mel},
          {std::string(features::melLength),
           detail::int32Filled({1}, static_cast<std::int32_t>(config_.totalMelFrames))},
          {std::string(features::cacheChannel), *stream_.cacheChannel},
          {std::string(features::cacheTime), *stream_.cacheTime},
          {std::string(features::cacheLen), *stream_.cacheLen},
      }));
  const std::optional<platform::MultiArray> encoded = output.featureValue(std::string(features::encoded));
  if (!encoded) throw ASRError::processingFailed("Encoder probe produced no `encoded` output");
  for (std::int64_t i = 0; i < encoded->count(); ++i) {
    const double value = encoded->value(i);
    // One such value settles it. NaN counts as an answer too, since the probe looks only for all
    // zeros; an empty output falls through to false.
    if (value != 0 || std::isnan(value)) return true;
  }
  return false;
}

// Restarts the caches and the window position only. Buffered audio and collected tokens are left
// to resetStream(). windows_ is empty before the first load and after cleanup().
void StreamingNemotronAsrManager::resetStates() {
  stream_.restart(config_);  // no frame cached yet, as the publisher's stream starts
  if (windows_) windows_->reset();
}

// Clears the audio and tokens first, so they are gone even if the states cannot be rebuilt. That
// error is logged and not rethrown, which matters to cleanup(): an exception leaving a noexcept
// function ends the program.
void StreamingNemotronAsrManager::resetStream() {
  audioBuffer_.clear();
  session_.clear();
  try {
    resetStates();
  } catch (const std::exception& error) {
    logger_.error(std::string("Failed to reset states: ") + error.what());
  }
}

void StreamingNemotronAsrManager::reset() {
  platform::MutexLock lock(mutex_);
  resetStream();
}

// resetStream() sets up new stream states, so stream_.release() has to come after it. config_,
// mlConfiguration_ and the partial callback are kept; decoding throws notInitialized until the
// next load.
void StreamingNemotronAsrManager::cleanup() noexcept {
  platform::MutexLock lock(mutex_);
  resetStream();
  windows_.reset();
  encoder_.reset();
  decoder_.reset();
  joint_.reset();
  decoderJoint_.reset();
  tokenizer_.reset();
  stream_.release();
  logger_.info("StreamingNemotronAsrManager resources cleaned up");
}

NemotronStreamingConfig StreamingNemotronAsrManager::config() const {
  platform::MutexLock lock(mutex_);
  return config_;
}

platform::ModelConfiguration StreamingNemotronAsrManager::mlConfiguration() const {
  platform::MutexLock lock(mutex_);
  return mlConfiguration_;
}

std::int64_t StreamingNemotronAsrManager::processedChunks() const {
  platform::MutexLock lock(mutex_);
  return session_.processedChunks;
}

std::size_t StreamingNemotronAsrManager::bufferedSampleCount() const {
  platform::MutexLock lock(mutex_);
  return audioBuffer_.size();
}

}  // namespace rivulet
