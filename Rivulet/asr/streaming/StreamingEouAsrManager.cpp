/*
 * Loads, resets and reads out the end-of-utterance recognizer, while the audio path works on the
 * same members. Loading fills the models, the tokenizer and the decoder and then zeroes the
 * encoder caches; decoding before that throws notInitialized. Methods that touch the stream's
 * state take mutex_, and the private helpers expect it to be held already. A reset clears the
 * stream but keeps the models, and cleanup() drops those as well.
 */
#include "Rivulet/asr/streaming/StreamingEouAsrManager.hpp"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "Rivulet/asr/streaming/EncoderCacheManager.hpp"
#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace eou = platform::contract::streaming::eou;

constexpr std::int64_t kMelBands = 128;

// The shape the encoder declares for an input, or `fallback` when it declares none with
// fixed dimensions (a model written without a description).
std::vector<std::int64_t> declaredShape(const platform::Model& encoder, std::string_view input,
                                        std::vector<std::int64_t> fallback) {
  // The fallback replaces the whole shape and not single dimensions: a declared {1, 128, -1} is
  // dropped altogether, because a dimension below 1 cannot size a zero-filled array.
  const platform::FeatureDescription* feature = encoder.modelDescription().input(input);
  if (feature == nullptr || feature->shape.empty()) return fallback;
  for (const std::int64_t dimension : feature->shape)
    if (dimension < 1) return fallback;
  return feature->shape;
}

// The chunk size decides which model set is installed. Since chunkSize_ is const, one recognizer
// stays with one repository.
Repo repository(StreamingChunkSize chunkSize) {
  switch (chunkSize.value) {
    case StreamingChunkSize::ms160:
      return Repo::parakeetEou160;
    case StreamingChunkSize::ms320:
      return Repo::parakeetEou320;
    case StreamingChunkSize::ms1280:
      break;
  }
  return Repo::parakeetEou1280;
}

// Read at each load, so a change of the variable takes effect with the next one. Exactly "1" turns
// it on; "true", "01" or an unset variable leave it off.
bool fusedDecoderRequested() {
  const char* value = std::getenv("RIVL_EOU_FUSED");
  return value != nullptr && std::string(value) == "1";
}

}  // namespace

// No model is loaded here. An empty modelLoader is replaced by the platform's, so that
// loadFolder() can call modelLoader_ without a test. The window lengths are fixed for the object's
// life: ms320 gives windows_ a first window of 3840 samples and later ones of 5120.
StreamingEouAsrManager::StreamingEouAsrManager(platform::ModelConfiguration configuration,
                                               StreamingChunkSize chunkSize, std::int64_t eouDebounceMs,
                                               bool debugFeatures, FolderModelLoader modelLoader)
    : chunkSize_(chunkSize),
      debugFeatures_(debugFeatures),
      modelLoader_(modelLoader ? std::move(modelLoader) : platformModelLoader()),
      configuration_(std::move(configuration)),
      eouDebounceMs_(eouDebounceMs),
      windows_(static_cast<std::size_t>(chunkSize.firstChunkSamples()),
               static_cast<std::size_t>(chunkSize.chunkSamples()), kMelBands) {
  logger_.info("Initialized with chunk size: " + std::to_string(chunkSize_.durationMs()) +
               "ms, EOU debounce: " + std::to_string(eouDebounceMs) + "ms");
}

std::string StreamingEouAsrManager::displayName() const {
  return "Parakeet EOU 120M (" + std::to_string(chunkSize_.durationMs()) + "ms)";
}

// Takes the lock that decoding holds, so a new callback comes into force between operations and
// not in the middle of one.
void StreamingEouAsrManager::setEouCallback(TranscriptCallback callback) {
  platform::MutexLock lock(mutex_);
  eouCallback_ = std::move(callback);
}

void StreamingEouAsrManager::setPartialCallback(TranscriptCallback callback) {
  platform::MutexLock lock(mutex_);
  partialCallback_ = std::move(callback);
}

// Returns a copy, which stays valid while decoding goes on. Read it before finish(), which empties
// the list.
std::vector<std::int64_t> StreamingEouAsrManager::getTokenTimestampsMs() const {
  platform::MutexLock lock(mutex_);
  return accumulatedTokenTimestampsMs_;
}

std::vector<std::string> StreamingEouAsrManager::getRawTokenStrings() const {
  platform::MutexLock lock(mutex_);
  return accumulatedRawTokenStrings_;
}

std::vector<std::int64_t> StreamingEouAsrManager::getEouTimestampsMs() const {
  platform::MutexLock lock(mutex_);
  return accumulatedEouTimestampsMs_;
}

void StreamingEouAsrManager::loadModels(const std::filesystem::path& folder) {
  platform::MutexLock lock(mutex_);
  loadFolder(folder);
}

// The order matters: the decoder is built from decoder_ and joint_, and resetStates() takes the
// cache shapes from the new encoder, so both come after the loads.
void StreamingEouAsrManager::loadFolder(const std::filesystem::path& folder) {
  logger_.info("Loading CoreML models from " + folder.string() + "...");
  streamingEncoder_ = modelLoader_(folder / ModelNames::ParakeetEOU::encoderFile, configuration_);
  decoder_ = modelLoader_(folder / ModelNames::ParakeetEOU::decoderFile, configuration_);
  joint_ = modelLoader_(folder / ModelNames::ParakeetEOU::jointFile, configuration_);
  tokenizer_ = std::make_shared<const Tokenizer>(folder / ModelNames::ParakeetEOU::vocab);
  // Stays null unless the variable asks for it and the file exists. A missing file is only a
  // warning, because the separate decoder and joint models are loaded in either case.
  std::shared_ptr<platform::Model> fused;
  if (fusedDecoderRequested()) {
    if (std::filesystem::exists(folder / eou::fused)) {
      fused = modelLoader_(folder / eou::fused, configuration_);
      logger_.info("RIVL_EOU_FUSED=1: using fused decoder+joint_decision (1 dispatch per RNNT step)");
    } else {
      logger_.warning("RIVL_EOU_FUSED=1 set but " + std::string(eou::fused) + " not found in " +
                      folder.string() + "; using reference decoder+joint path");
    }
  }
  rnntDecoder_ = std::make_unique<RnntDecoder>(decoder_, joint_, fused);
  resetStates();
  audioBuffer_.clear();
  logger_.info("Models loaded successfully.");
}

// A given configuration is stored before the installation starts, so it remains for later loads
// even when this one fails. The lock is held for the whole call, downloads included, and other
// locked operations wait for it.
void StreamingEouAsrManager::loadModels(const std::optional<std::filesystem::path>& parent,
                                        const std::optional<platform::ModelConfiguration>& configuration,
                                        const ProgressHandler& progressHandler) {
  platform::MutexLock lock(mutex_);
  if (configuration) configuration_ = *configuration;
  const std::filesystem::path parentDirectory =
      parent.value_or(MLModelConfigurationUtils::defaultModelsDirectory() / "parakeet-eou-streaming");
  const Repo repo = repository(chunkSize_);
  // The thread-safety analysis does not carry a held lock into a lambda, so it is switched off for
  // this one; this method holds mutex_ until installAndLoad returns.
  StreamingAsrUtils::installAndLoad(
      repo, parentDirectory, ModelNames::ParakeetEOU::requiredModels(), progressHandler, logger_,
      [&](const std::filesystem::path& folder) QUEDRA_NO_THREAD_SAFETY_ANALYSIS { loadFolder(folder); });
}

// Puts the windows back to the stream's start and replaces the encoder caches with fresh ones. The
// decoder's state, the tokens and the counters are left to resetStream().
void StreamingEouAsrManager::resetStates() {
  windows_.reset();
  // The released model's sizes unless the encoder declares its own.
  std::vector<std::int64_t> preCache{1, kMelBands, chunkSize_.preCacheSize()};
  std::vector<std::int64_t> channel{17, 1, 70, 512};
  std::vector<std::int64_t> time{17, 1, 512, 8};
  // Without an encoder the sizes above are used, which lets reset() work before any load.
  if (streamingEncoder_) {
    preCache = declaredShape(*streamingEncoder_, eou::features::preCache, preCache);
    channel = declaredShape(*streamingEncoder_, eou::features::cacheLastChannel, channel);
    time = declaredShape(*streamingEncoder_, eou::features::cacheLastTime, time);
  }
  preCache_ = EncoderCacheManager::createZeroArray(preCache, platform::MultiArrayDataType::float32);
  EncoderCacheManager::Caches caches = EncoderCacheManager::createInitialCaches({channel, time, {1}});
  cacheLastChannel_ = std::move(caches.channel);
  cacheLastTime_ = std::move(caches.time);
  cacheLastChannelLen_ = std::move(caches.len);
}

// Clears everything that belongs to the stream: audio, tokens, counters, the end-of-utterance
// latch and the caches. Models, callbacks, configuration and debounce time are kept.
void StreamingEouAsrManager::resetStream() {
  audioBuffer_.clear();
  accumulatedTokenIds_.clear();
  processedChunks_ = 0;
  decodedFrames_ = 0;
  accumulatedTokenTimestampsMs_.clear();
  accumulatedRawTokenStrings_.clear();
  accumulatedEouTimestampsMs_.clear();
  debugFeatureBuffer_.clear();
  eouDetected_ = false;
  eouFirstDetectedAt_.reset();
  totalSamplesProcessed_ = 0;
  // cleanup() is noexcept and passes through here, so an exception from rebuilding the caches must
  // not escape: it would end the process.
  try {
    resetStates();
  } catch (...) {
  }
  if (rnntDecoder_) rnntDecoder_->resetState();
}

void StreamingEouAsrManager::reset() {
  platform::MutexLock lock(mutex_);
  resetStream();
}

// With the models and caches gone, decoding throws notInitialized until the next load. The
// callbacks, the configuration and the debounce time survive.
void StreamingEouAsrManager::cleanup() noexcept {
  platform::MutexLock lock(mutex_);
  resetStream();
  streamingEncoder_.reset();
  decoder_.reset();
  joint_.reset();
  rnntDecoder_.reset();
  tokenizer_.reset();
  preCache_.reset();
  cacheLastChannel_.reset();
  cacheLastTime_.reset();
  cacheLastChannelLen_.reset();
  logger_.info("StreamingEouAsrManager resources cleaned up");
}

void StreamingEouAsrManager::injectSilence(double seconds) {
  // Must come before the cast below, since converting a NaN, infinite or negative value to an
  // unsigned integer is undefined.
  if (!std::isfinite(seconds) || seconds <= 0) return;
  // Half a second gives 8000 samples; anything under 1/16000 s truncates to 0 and appends nothing.
  // The zeros are only buffered here and are decoded by a later processing call or finish().
  const auto count = static_cast<std::size_t>(std::trunc(seconds * kSampleRate));
  platform::MutexLock lock(mutex_);
  audioBuffer_.insert(audioBuffer_.end(), count, 0.0f);
}

void StreamingEouAsrManager::saveDebugFeatures(const std::filesystem::path& file) const {
  nlohmann::json json;
  {
    // The lock covers just the copy into the JSON value, so formatting and writing the file do not
    // hold up decoding. With debugFeatures_ off the list is empty and the count 0.
    platform::MutexLock lock(mutex_);
    json["mel_features"] = debugFeatureBuffer_;
    json["count"] = debugFeatureBuffer_.size();
  }
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << json.dump(2);
  // Closing flushes what is still buffered, so the check after it sees a failed last write as well
  // as a failed open.
  out.close();
  if (!out) throw StreamingAsrError::unreadableFile(file.string());
  logger_.info("Dumped " + std::to_string(json["count"].get<std::size_t>()) + " features to " +
               file.string());
}

// True from the confirmation until finish() or a reset releases it.
bool StreamingEouAsrManager::eouDetected() const {
  platform::MutexLock lock(mutex_);
  return eouDetected_;
}

std::int64_t StreamingEouAsrManager::eouDebounceMs() const {
  platform::MutexLock lock(mutex_);
  return eouDebounceMs_;
}

// Applies from the next window's decision on, also to a wait already under way. With 0 or less,
// the window that carries the signal confirms at once, unless it also produced tokens.
void StreamingEouAsrManager::setEouDebounceMs(std::int64_t milliseconds) {
  platform::MutexLock lock(mutex_);
  eouDebounceMs_ = milliseconds;
}

platform::ModelConfiguration StreamingEouAsrManager::configuration() const {
  platform::MutexLock lock(mutex_);
  return configuration_;
}

// Counts windows since the last reset; finish() does not set it back.
std::int64_t StreamingEouAsrManager::processedChunks() const {
  platform::MutexLock lock(mutex_);
  return processedChunks_;
}

std::size_t StreamingEouAsrManager::bufferedSampleCount() const {
  platform::MutexLock lock(mutex_);
  return audioBuffer_.size();
}

}  // namespace rivulet
