// Lifecycle and transcription entry points of the recognizer.
#include "Rivulet/asr/parakeet/AsrManager.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"
#include "Rivulet/asr/parakeet/detail/AsrManagerInstalled.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/audio/AudioSourceFactory.hpp"
#include "Rivulet/ml/MLArrayCache.hpp"
#include "platform/audio/AudioFileReader.hpp"

namespace rivulet {
namespace {

void emptySharedArrayCache() { sharedMLArrayCache().clear(); }

}  // namespace

AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models)
    : logger_("ASR"),
      config_(std::move(config)),
      vocabulary_(std::make_shared<const Vocabulary>()),
      chunkedTranscriber_(transcribeInChunks) {
  if (models) {
    installed_ = std::make_shared<const Installed>(*models);
    vocabulary_ = std::make_shared<const Vocabulary>(models->vocabulary);
  }
  // Cheap enough to do eagerly: the first transcription then finds its buffers ready and a
  // progress session already running.
  sharedMLArrayCache().prewarm(
      {{{1, ASRConstants::maxModelSamples}, platform::MultiArrayDataType::float32},
       {{1}, platform::MultiArrayDataType::int32},
       {{2, 1, ASRConstants::decoderHiddenSize}, platform::MultiArrayDataType::float32}});
  progressEmitter_.ensureSession();
}

void AsrManager::loadModels(const AsrModels& models) {
  logger_.info("Loading AsrManager with provided models");
  auto installed = std::make_shared<const Installed>(models);
  auto vocabulary = std::make_shared<const Vocabulary>(models.vocabulary);
  {
    platform::MutexLock lock(mutex_);
    installed_ = std::move(installed);
    vocabulary_ = std::move(vocabulary);
  }
  logger_.info("AsrManager loaded successfully with provided models");
}

void AsrManager::cleanup() {
  {
    platform::MutexLock lock(mutex_);
    installed_.reset();
  }
  emptySharedArrayCache();
  logger_.info("AsrManager resources cleaned up");
}

void AsrManager::reset() { emptySharedArrayCache(); }

std::shared_ptr<const AsrManager::Installed> AsrManager::installed() const {
  platform::MutexLock lock(mutex_);
  return installed_;
}

std::shared_ptr<const Vocabulary> AsrManager::vocabulary() const {
  platform::MutexLock lock(mutex_);
  return vocabulary_;
}

bool AsrManager::isAvailable() const {
  const auto models = installed();
  return models && models->isAvailable();
}

std::int64_t AsrManager::decoderLayerCount() const {
  const auto models = installed();
  return models ? asr_model_version::decoderLayers(models->version()) : 2;
}

bool AsrManager::melChunkContext() const {
  if (config_.melChunkContextOverride) return *config_.melChunkContextOverride;
  const auto version = modelVersion();
  return version != AsrModelVersion::v3;
}

std::optional<AsrModelVersion> AsrManager::modelVersion() const {
  const auto models = installed();
  if (!models) return std::nullopt;
  return models->version();
}

AsyncStream<double> AsrManager::transcriptionProgressStream() { return progressEmitter_.ensureSession(); }

void AsrManager::setChunkedTranscriber(ChunkedTranscriber transcriber) {
  platform::MutexLock lock(mutex_);
  chunkedTranscriber_ = transcriber ? std::move(transcriber) : ChunkedTranscriber(transcribeInChunks);
}

std::int64_t AsrManager::effectiveChunkConcurrency() const {
  const auto snapshot = installed();
  int threadsPerCall = platform::defaultThreadCount();
  if (snapshot && snapshot->models.encoder && snapshot->models.encoder->configuration().threadCount > 0) {
    threadsPerCall = snapshot->models.encoder->configuration().threadCount;
  }
  // Hardware threads count simultaneous-multithreading siblings; a model call's threads
  // want whole cores, so about half of them are usable.
  const std::int64_t cores = std::max<std::int64_t>(1, std::thread::hardware_concurrency() / 2);
  const std::int64_t fitting = std::max<std::int64_t>(1, cores / std::max(threadsPerCall, 1));
  return std::clamp<std::int64_t>(config_.parallelChunkConcurrency, 1, fitting);
}

std::unique_ptr<AsrManager> AsrManager::makeWorkerClone() const {
  const auto models = installed();
  if (!models) return nullptr;
  auto clone = std::make_unique<AsrManager>(config_, models->models);
  ChunkedTranscriber transcriber;
  {
    platform::MutexLock lock(mutex_);
    transcriber = chunkedTranscriber_;
  }
  clone->setChunkedTranscriber(std::move(transcriber));
  return clone;
}

std::int64_t AsrManager::minimumSamples() const {
  return static_cast<std::int64_t>(0.3 * static_cast<double>(config_.sampleRate));
}

ASRResult AsrManager::transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
  if (config_.streamingEnabled) {
    std::optional<platform::AudioFileReader> reader(std::in_place, file);
    const double estimate =
        std::ceil(static_cast<double>(config_.sampleRate) / reader->processingFormat().sampleRate *
                  static_cast<double>(reader->length()));
    reader.reset();
    if (estimate > static_cast<double>(config_.streamingThreshold)) {
      return transcribeDiskBacked(file, decoderState, language, stop);
    }
  }
  const std::vector<float> samples = audioConverter_.resampleAudioFile(file);
  return transcribe(std::span<const float>(samples), decoderState, language, stop);
}

ASRResult AsrManager::transcribe(const platform::PcmBuffer& buffer, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
  const std::vector<float> samples = audioConverter_.resampleBuffer(buffer);
  return transcribe(std::span<const float>(samples), decoderState, language, stop);
}

ASRResult AsrManager::transcribe(std::span<const float> samples, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
  return transcribeWithState(samples, decoderState, language, stop);
}

ASRResult AsrManager::transcribeWithState(std::span<const float> samples, TdtDecoderState& decoderState,
                                          std::optional<Language> language, std::stop_token stop) {
  if (!isAvailable()) throw ASRError::notInitialized();
  const auto count = static_cast<std::int64_t>(samples.size());
  if (count < minimumSamples()) throw ASRError::invalidAudioData();
  const Clock::time_point start = Clock::now();
  if (count > ASRConstants::maxModelSamples) {
    const ArrayAudioSampleSource source(std::vector<float>(samples.begin(), samples.end()));
    return transcribeLong(source, count, start, language, stop);
  }
  return decodeOneWindow(samples, decoderState, language, start, stop);
}

ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState&,
                                           std::optional<Language> language, std::stop_token stop) {
  if (!isAvailable()) throw ASRError::notInitialized();
  const Clock::time_point start = Clock::now();
  const AudioSourceFactory factory;
  const DiskBackedAudioSampleSource source =
      factory.makeDiskBackedSource(file, static_cast<int>(config_.sampleRate)).source;
  struct RemoveTemporaryFile {
    const DiskBackedAudioSampleSource& source;
    ~RemoveTemporaryFile() { source.cleanup(); }
  } removeOnExit{source};
  const std::int64_t count = source.sampleCount();
  if (count < minimumSamples()) throw ASRError::invalidAudioData();
  return transcribeLong(source, count, start, language, stop);
}

ASRResult AsrManager::transcribeLong(const AudioSampleSource& source, std::int64_t totalSamples,
                                     Clock::time_point start, std::optional<Language> language,
                                     const std::stop_token& stop) {
  ChunkedTranscriber transcriber;
  {
    platform::MutexLock lock(mutex_);
    transcriber = chunkedTranscriber_;
  }
  const bool reportsProgress = totalSamples > ASRConstants::maxModelSamples;
  // One progress session per long transcription: a second one waits for the first to end
  // rather than reporting into (and finishing) the same stream.
  std::unique_lock<platform::Mutex> session(longTranscriptionMutex_, std::defer_lock);
  if (reportsProgress) {
    session.lock();
    progressEmitter_.ensureSession();
  }
  const ProgressHandler progress = [this, reportsProgress](double value) {
    if (reportsProgress) progressEmitter_.report(value);
  };
  try {
    ASRResult result = transcriber(*this, source, totalSamples, start, progress, language, stop);
    if (reportsProgress) progressEmitter_.finishSession();
    return result;
  } catch (...) {
    if (reportsProgress) progressEmitter_.failSession(std::current_exception());
    throw;
  }
}

platform::DictionaryFeatureProvider AsrManager::createFeatureProvider(
    const std::vector<std::pair<std::string, platform::MultiArray>>& features) {
  platform::FeatureDictionary dictionary;
  for (const auto& [name, array] : features) dictionary.insert_or_assign(name, array);
  return platform::DictionaryFeatureProvider(std::move(dictionary));
}

}  // namespace rivulet
