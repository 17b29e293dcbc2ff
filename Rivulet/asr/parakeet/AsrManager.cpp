/*
 * Routes audio by length to one of two decoding paths and wraps timing, cancellation and progress
 * reporting around them. Files and buffers are first converted to samples and then join the sample
 * path, which checks for models and a minimum length; a large file may go to a disk-backed source
 * instead. Up to ASRConstants::maxModelSamples is decoded as one zero-padded window, and longer
 * audio goes to a replaceable chunked transcriber that receives this manager. That function is
 * copied under mutex_ and run outside it, while longTranscriptionMutex_ is held for the whole of a
 * progress-reporting run.
 */
#include "Rivulet/asr/parakeet/AsrManager.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/AsrTranscriptAssembler.hpp"
#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"
#include "Rivulet/asr/parakeet/detail/InstalledAsrModels.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/audio/AudioSourceFactory.hpp"
#include "Rivulet/ml/MLArrayCache.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/core/ProcessorCores.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {
namespace {

// The cache is reached through a free function, not a member, so clearing it from one manager also
// drops arrays that other managers and worker clones could have reused.
void emptySharedArrayCache() { sharedMLArrayCache().clear(); }

}  // namespace

// Members are built in declaration order, so config_ and models_ exist before window_ and
// duplicates_, whose initialisers in the header read them. Keep those declarations in that order.
AsrManager::AsrManager(ASRConfig config, std::optional<AsrModels> models)
    : logger_("ASR"), config_(std::move(config)), models_(models), chunkedTranscriber_(transcribeInChunks) {
  // The buffers in the background: a clone made when a dictation ends would otherwise zero
  // megabytes of them on the way to the text. The progress session is cheap enough to open now.
  prewarmSharedMLArrayCache(
      {{{1, ASRConstants::maxModelSamples}, platform::MultiArrayDataType::float32},
       {{1}, platform::MultiArrayDataType::int32},
       {{2, 1, ASRConstants::decoderHiddenSize}, platform::MultiArrayDataType::float32}});
  progressEmitter_.ensureSession();
}

void AsrManager::loadModels(const AsrModels& models) {
  logger_.info("Loading AsrManager with provided models");
  models_.install(models);
  logger_.info("AsrManager loaded successfully with provided models");
}

void AsrManager::cleanup() {
  models_.uninstall();
  emptySharedArrayCache();
  logger_.info("AsrManager resources cleaned up");
}

void AsrManager::reset() { emptySharedArrayCache(); }

std::shared_ptr<const Vocabulary> AsrManager::vocabulary() const { return models_.vocabulary(); }

// Works on one snapshot, so a concurrent cleanup() cannot empty the pointer between the null test
// and the call.
bool AsrManager::isAvailable() const {
  const auto models = models_.installed();
  return models && models->isAvailable();
}

std::int64_t AsrManager::decoderLayerCount() const {
  const auto models = models_.installed();
  // A decoder state sized from the fallback fits only a version that also has 2 layers, so ask
  // again once models are installed.
  return models ? asr_model_version::decoderLayers(models->version()) : 2;
}

bool AsrManager::melChunkContext() const {
  if (config_.melChunkContextOverride) return *config_.melChunkContextOverride;
  const auto version = modelVersion();
  // An empty optional compares unequal to v3, so a manager without models answers true here.
  return version != AsrModelVersion::v3;
}

std::optional<AsrModelVersion> AsrManager::modelVersion() const {
  const auto models = models_.installed();
  if (!models) return std::nullopt;
  return models->version();
}

AsyncStream<double> AsrManager::transcriptionProgressStream() { return progressEmitter_.ensureSession(); }

void AsrManager::setChunkedTranscriber(ChunkedTranscriber transcriber) {
  platform::MutexLock lock(mutex_);
  // An empty function is swapped for the default, so transcribeLong can call its copy without a
  // test. A run already started keeps the function it copied.
  chunkedTranscriber_ = transcriber ? std::move(transcriber) : ChunkedTranscriber(transcribeInChunks);
}

std::int64_t AsrManager::effectiveChunkConcurrency() const {
  // Each window at once holds its own buffers; more of them than cores never pays.
  return std::clamp<std::int64_t>(config_.parallelChunkConcurrency, 1, platform::physicalCores());
}

int AsrManager::threadsPerCall() const {
  const auto snapshot = models_.installed();
  // A set without a separate encoder is possible when its preprocessor contains it; such a set
  // falls through to the default count.
  if (snapshot && snapshot->models.encoder) {
    return platform::threadCountOf(snapshot->models.encoder->configuration());
  }
  return platform::defaultThreadCount();
}

int AsrManager::loneWindowThreads() const {
  // The window left after a release is all the user waits for: every core the others
  // leave free now (all of them for a thread above normal priority, which preempts them).
  return std::max(threadsPerCall(), platform::freeCores());
}

// The clone is built without models and then takes them from this manager; when there are none to
// share, it is destroyed and null is returned. Its constructor also prewarms the cache and opens a
// progress session, so a clone is not free to make.
std::unique_ptr<AsrManager> AsrManager::makeWorkerClone() const {
  auto clone = std::make_unique<AsrManager>(config_);
  if (!clone->models_.shareFrom(models_)) return nullptr;
  ChunkedTranscriber transcriber;
  {
    // The function is copied out first and handed over after this lock is released, so the mutexes
    // of the two managers are never held together here.
    platform::MutexLock lock(mutex_);
    transcriber = chunkedTranscriber_;
  }
  clone->setChunkedTranscriber(std::move(transcriber));
  return clone;
}

std::int64_t AsrManager::minimumSamples() const {
  // At 16000 Hz this is 4800 samples. Callers reject only smaller counts, so exactly 4800 passes.
  return static_cast<std::int64_t>(0.3 * static_cast<double>(config_.sampleRate));
}

ASRResult AsrManager::transcribe(const std::filesystem::path& file, TdtDecoderState& decoderState,
                                 std::optional<Language> language, std::stop_token stop) {
  if (config_.streamingEnabled) {
    std::optional<platform::AudioFileReader> reader(std::in_place, file);
    // Scales the file's length to the configured rate without decoding it: 480000 frames at 48000
    // Hz become 160000 samples at 16000 Hz. It only chooses the path; the real count is checked
    // again after conversion.
    const double estimate =
        std::ceil(static_cast<double>(config_.sampleRate) / reader->processingFormat().sampleRate *
                  static_cast<double>(reader->length()));
    // Destroys the reader before either path opens the file again, which is why it is held in an
    // optional.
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
  // Models are checked before length, so short audio on an empty manager reports notInitialized,
  // not invalidAudioData.
  if (!isAvailable()) throw ASRError::notInitialized();
  const auto count = static_cast<std::int64_t>(samples.size());
  if (count < minimumSamples()) throw ASRError::invalidAudioData();
  const Clock::time_point start = Clock::now();
  // The long path is given no decoder state, so above one window the caller's state stays as it
  // was. The samples are copied because the source takes a vector of its own.
  if (count > ASRConstants::maxModelSamples) {
    const ArrayAudioSampleSource source(std::vector<float>(samples.begin(), samples.end()));
    return transcribeLong(source, count, start, language, stop);
  }
  return decodeOneWindow(samples, decoderState, language, start, stop);
}

ASRResult AsrManager::transcribeDiskBacked(const std::filesystem::path& file, TdtDecoderState&,
                                           std::optional<Language> language, std::stop_token stop) {
  if (!isAvailable()) throw ASRError::notInitialized();
  // Taken before the conversion to disk, so the start time handed to the transcriber covers that
  // work too.
  const Clock::time_point start = Clock::now();
  const AudioSourceFactory factory;
  const DiskBackedAudioSampleSource source =
      factory.makeDiskBackedSource(file, static_cast<int>(config_.sampleRate)).source;
  // Declared after the source and so destroyed before it: cleanup() runs on a live object, whether
  // the function returns, rejects short audio or the decoding throws.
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
  // A disk-backed file can still fit in one window. It then runs through the transcriber with no
  // session lock, and its progress values are dropped.
  const bool reportsProgress = totalSamples > ASRConstants::maxModelSamples;
  // One progress session per long transcription: a second one waits for the first to end
  // rather than reporting into (and finishing) the same stream.
  std::unique_lock<platform::Mutex> session(longTranscriptionMutex_, std::defer_lock);
  if (reportsProgress) {
    // The lock must come before ensureSession(): taken the other way round, this run could pick up
    // a session that the earlier one is about to finish.
    session.lock();
    progressEmitter_.ensureSession();
  }
  // Captures this, so the handler must not be kept or called after the manager is gone.
  const ProgressHandler progress = [this, reportsProgress](double value) {
    if (reportsProgress) progressEmitter_.report(value);
  };
  try {
    ASRResult result = transcriber(*this, source, totalSamples, start, progress, language, stop);
    if (reportsProgress) progressEmitter_.finishSession();
    return result;
  } catch (...) {
    // The stream ends with the same exception the caller gets. The session lock is released only
    // when the function unwinds, after the stream has been closed, so a waiting run opens its own
    // session.
    if (reportsProgress) progressEmitter_.failSession(std::current_exception());
    throw;
  }
}

ASRResult AsrManager::decodeOneWindow(std::span<const float> samples, TdtDecoderState& decoderState,
                                      std::optional<Language> language, Clock::time_point start,
                                      const std::stop_token& stop) {
  // Expects at most maxModelSamples samples, which transcribeWithState ensures; resize would cut
  // off anything longer. Shorter audio is filled with zeros to the fixed window size.
  auto [window, alignedLength] = AsrWindowInference::frameAlignedAudio(samples, true);
  window.resize(ASRConstants::maxModelSamples, 0.0f);
  // The front end is told the recording's own length: given the aligned one, it read the
  // alignment zeros as speech, and a short dictation ended on a word nobody said. The
  // decoding still covers the aligned length's frames.
  const WindowResult decoded = window_.executeMLInferenceWithTimings(
      window, static_cast<std::int64_t>(samples.size()), ASRConstants::calculateEncoderFrames(alignedLength),
      decoderState, {.isLastChunk = true}, language, stop);
  // Measured before the transcript is assembled, so building the text and timings is not counted.
  const double processingTime = std::chrono::duration<double>(Clock::now() - start).count();

  const TdtHypothesis& hypothesis = decoded.hypothesis;
  ASRResult result = AsrTranscriptAssembler(vocabulary())
                         .transcriptOf(hypothesis.ySequence, hypothesis.timestamps,
                                       hypothesis.tokenConfidences, hypothesis.tokenDurations);
  // Uses the caller's samples, not the padded window: 48000 samples at 16000 Hz give 3.0 s.
  result.duration = static_cast<double>(samples.size()) / static_cast<double>(config_.sampleRate);
  result.processingTime = processingTime;
  return result;
}

AsrManager::WindowResult AsrManager::executeMLInferenceWithTimings(
    std::span<const float> audio, std::optional<std::int64_t> originalLength,
    std::optional<std::int64_t> actualAudioFrames, TdtDecoderState& decoderState,
    const TdtWindowOptions& window, std::optional<Language> language, std::stop_token stop) {
  return window_.executeMLInferenceWithTimings(audio, originalLength, actualAudioFrames, decoderState, window,
                                               language, std::move(stop));
}

std::pair<std::vector<float>, std::int64_t> AsrManager::frameAlignedAudio(std::span<const float> samples,
                                                                          bool allowAlignment) {
  return AsrWindowInference::frameAlignedAudio(samples, allowAlignment);
}

// This and the two text helpers below build a fresh assembler from the vocabulary installed at
// that moment, so calls made before and after a loadModels() may use different pieces.
float AsrManager::calculateConfidence(std::int64_t tokenCount, bool isEmpty,
                                      const std::vector<float>& tokenConfidences) const {
  return AsrTranscriptAssembler(vocabulary()).calculateConfidence(tokenCount, isEmpty, tokenConfidences);
}

std::vector<TokenTiming> AsrManager::createTokenTimings(
    const std::vector<std::int64_t>& tokenIds, const std::vector<std::int64_t>& timestamps,
    const std::vector<float>& confidences, const std::vector<std::int64_t>& tokenDurations) const {
  return AsrTranscriptAssembler(vocabulary())
      .createTokenTimings(tokenIds, timestamps, confidences, tokenDurations);
}

std::string AsrManager::convertTokensToText(const std::vector<std::int64_t>& tokenIds) const {
  return AsrTranscriptAssembler(vocabulary()).convertTokensToText(tokenIds);
}

}  // namespace rivulet
