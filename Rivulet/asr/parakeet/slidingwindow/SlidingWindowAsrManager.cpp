#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"

#include <charconv>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/core/CancellationError.hpp"

namespace rivulet {
namespace {

std::string seconds(double value) {
  char text[32];
  const auto [end, error] = std::to_chars(text, text + sizeof text, value);
  std::string result(text, error == std::errc() ? end : text);
  if (result.find_first_of(".en") == std::string::npos) result += ".0";
  return result;
}

}  // namespace

SlidingWindowAsrManager::SlidingWindowAsrManager(SlidingWindowAsrConfig config, Pacing pacing)
    : logger_("SlidingWindowASR"),
      config_(std::move(config)),
      pacing_(pacing),
      chunk_(slidingWindowSamples(config_.chunkSeconds)),
      left_(slidingWindowSamples(config_.leftContextSeconds)),
      right_(slidingWindowSamples(config_.rightContextSeconds)) {
  logger_.info("Initialized SlidingWindowAsrManager with config: chunk=" + seconds(config_.chunkSeconds) +
               "s left=" + seconds(config_.leftContextSeconds) +
               "s right=" + seconds(config_.rightContextSeconds) + "s");
}

SlidingWindowAsrManager::~SlidingWindowAsrManager() {
  // The recognition thread works on this object: it cannot outlive it.
  cancel();
  platform::MutexLock task(taskMutex_);
  if (recognitionTask_.joinable()) recognitionTask_.join();
}

void SlidingWindowAsrManager::loadModels(const std::optional<std::filesystem::path>& directory,
                                         const AsrModels::ProgressHandler& progress) {
  logger_.info("Loading ASR models...");
  const std::filesystem::path folder =
      AsrModels::download(directory, false, AsrModelVersion::v3, ParakeetEncoderPrecision::int8, progress);
  loadModels(AsrModels::load(folder, std::nullopt, AsrModelVersion::v3, ParakeetEncoderPrecision::int8,
                             std::nullopt, progress));
}

void SlidingWindowAsrManager::loadModels(const AsrModels& models) {
  logger_.info("Loading SlidingWindowAsrManager with provided models");
  auto inner = std::make_shared<AsrManager>(config_.asrConfig());
  {
    platform::MutexLock lock(mutex_);
    asrManager_ = inner;
  }
  inner->loadModels(models);
  logger_.info("SlidingWindowAsrManager loaded successfully");
}

void SlidingWindowAsrManager::startStreaming(AudioSource source) {
  config_.validate();
  platform::MutexLock task(taskMutex_);
  {
    platform::MutexLock lock(mutex_);
    if (!asrManager_) throw ASRError::notInitialized();
    logger_.info(std::string("Starting sliding-window ASR engine for source: ") + audioSourceName(source) +
                 "...");
    audioSource_ = source;
    decoderState_ = TdtDecoderState::make(asrManager_->decoderLayerCount());
    accumulatedTokens_.clear();
    accumulatedTokenTimestamps_.clear();
    failedWindowCount_ = 0;
    skippedWindowCount_ = 0;
    lastWindowError_.reset();
    if (recognitionTask_.joinable()) {
      logger_.info("Recognition task already running; it goes on reading the input");
      return;
    }
  }
  recognitionTask_ = std::jthread([this](std::stop_token stop) { run(std::move(stop)); });
  {
    platform::MutexLock lock(mutex_);
    taskStop_ = recognitionTask_.get_stop_source();
  }
  logger_.info("Sliding-window ASR engine started successfully");
}

void SlidingWindowAsrManager::streamAudio(platform::PcmBuffer buffer) {
  {
    platform::MutexLock lock(mutex_);
    if (inputEnded_) return;
    input_.push_back(std::move(buffer));
  }
  inputChanged_.notify_all();
}

SlidingWindowAsrManager::UpdateStream SlidingWindowAsrManager::transcriptionUpdates() {
  auto [stream, continuation] = UpdateStream::make();
  platform::MutexLock lock(mutex_);
  // Only one reader gets updates; the one before learns that its stream has ended.
  if (updateContinuation_) updateContinuation_->finish();
  updateContinuation_ = continuation;
  return stream;
}

void SlidingWindowAsrManager::endInput() {
  {
    platform::MutexLock lock(mutex_);
    inputEnded_ = true;
  }
  inputChanged_.notify_all();
}

std::string SlidingWindowAsrManager::finish() {
  logger_.info("Finishing sliding-window ASR...");
  endInput();
  {
    platform::MutexLock task(taskMutex_);
    if (recognitionTask_.joinable()) recognitionTask_.join();
  }
  platform::MutexLock lock(mutex_);
  if (taskError_) {
    logger_.error("Recognition task failed: " + describeError(taskError_));
    std::rethrow_exception(taskError_);
  }
  if (processedChunks_ == 0 && lastWindowError_) {
    logger_.error(
        "All " + std::to_string(failedWindowCount_) +
        " window(s) failed to process; throwing last error instead of returning an empty transcript");
    throw *lastWindowError_;
  }
  if (failedWindowCount_ > 0)
    logger_.warning(std::to_string(failedWindowCount_) +
                    " window(s) failed during streaming; transcript may be missing segments");
  // Built from every token, not from the transcripts: an unconfirmed window's text leaves
  // the transcripts when the next window replaces it, but its tokens stay accumulated.
  std::string text;
  if (!accumulatedTokens_.empty() && asrManager_) {
    text = asrManager_->convertTokensToText(accumulatedTokens_);
  } else {
    text = confirmedTranscript_;
    if (!volatileTranscript_.empty()) text += (text.empty() ? "" : " ") + volatileTranscript_;
  }
  logger_.info("Final transcription: " + std::to_string(text.size()) + " characters");
  return text;
}

void SlidingWindowAsrManager::reset() {
  platform::MutexLock lock(mutex_);
  volatileTranscript_.clear();
  confirmedTranscript_.clear();
  processedChunks_ = 0;
  failedWindowCount_ = 0;
  skippedWindowCount_ = 0;
  lastWindowError_.reset();
  sampleBuffer_.clear();
  bufferStartIndex_ = 0;
  nextWindowCenterStart_ = 0;
  if (asrManager_) decoderState_ = TdtDecoderState::make(asrManager_->decoderLayerCount());
  accumulatedTokens_.clear();
  accumulatedTokenTimestamps_.clear();
  logger_.info(std::string("SlidingWindowAsrManager reset for source: ") + audioSourceName(audioSource_));
}

void SlidingWindowAsrManager::cancel() {
  endInput();
  {
    platform::MutexLock lock(mutex_);
    if (taskStop_) taskStop_->request_stop();
    if (updateContinuation_) updateContinuation_->finish();
  }
  logger_.info("SlidingWindowAsrManager cancelled");
}

void SlidingWindowAsrManager::cleanup() {
  cancel();
  std::shared_ptr<AsrManager> inner;
  {
    platform::MutexLock lock(mutex_);
    inner = std::move(asrManager_);
  }
  if (inner) inner->cleanup();
  logger_.info("SlidingWindowAsrManager resources cleaned up");
}

std::string SlidingWindowAsrManager::volatileTranscript() const {
  platform::MutexLock lock(mutex_);
  return volatileTranscript_;
}

std::string SlidingWindowAsrManager::confirmedTranscript() const {
  platform::MutexLock lock(mutex_);
  return confirmedTranscript_;
}

AudioSource SlidingWindowAsrManager::source() const {
  platform::MutexLock lock(mutex_);
  return audioSource_;
}

std::int64_t SlidingWindowAsrManager::processedWindowCount() const {
  platform::MutexLock lock(mutex_);
  return processedChunks_;
}

std::int64_t SlidingWindowAsrManager::failedWindowCount() const {
  platform::MutexLock lock(mutex_);
  return failedWindowCount_;
}

std::int64_t SlidingWindowAsrManager::skippedWindowCount() const {
  platform::MutexLock lock(mutex_);
  return skippedWindowCount_;
}

std::vector<std::int64_t> SlidingWindowAsrManager::applyGlobalFrameOffset(
    const std::vector<std::int64_t>& frames, std::int64_t windowStartSample) {
  const std::int64_t offset = windowStartSample / 1280;
  if (frames.empty() || offset == 0) return frames;
  std::vector<std::int64_t> moved = frames;
  for (std::int64_t& frame : moved) frame += offset;
  return moved;
}

void SlidingWindowAsrManager::run(std::stop_token stop) {
  logger_.info("Recognition task started, waiting for audio...");
  try {
    while (true) {
      std::deque<platform::PcmBuffer> taken;
      {
        platform::MutexLock lock(mutex_);
        inputChanged_.wait(mutex_, [&]() QUEDRA_REQUIRES(mutex_) { return !input_.empty() || inputEnded_; });
        if (input_.empty()) break;
        // Everything queued at once: a recognizer that fell behind sees its whole backlog.
        taken.swap(input_);
      }
      std::vector<float> samples;
      for (const platform::PcmBuffer& buffer : taken) {
        try {
          std::vector<float> converted = audioConverter_.resampleBuffer(buffer);
          if (pacing_ == Pacing::keepUp) {
            samples.insert(samples.end(), converted.begin(), converted.end());
          } else {
            appendSamplesAndProcess(std::move(converted), stop);
          }
        } catch (const CancellationError&) {
          throw;
        } catch (const std::exception&) {
          if (stop.stop_requested()) throw CancellationError();
          const SlidingWindowAsrError wrapped =
              SlidingWindowAsrError::audioBufferProcessingFailed(std::current_exception());
          logger_.error("Audio buffer processing error: " + wrapped.errorDescription());
          platform::MutexLock lock(mutex_);
          attemptErrorRecovery(std::make_exception_ptr(wrapped));
        }
      }
      if (!samples.empty()) appendSamplesAndProcess(std::move(samples), stop);
    }
    flushRemaining(stop);
    logger_.info("Recognition task completed");
  } catch (const CancellationError&) {
    // Cancelled while converting: the task ends at once, without the tail.
  } catch (...) {
    platform::MutexLock lock(mutex_);
    taskError_ = std::current_exception();
  }
  // The input has ended: no window will follow, so the reader is not left waiting.
  platform::MutexLock lock(mutex_);
  if (updateContinuation_) updateContinuation_->finish();
}

}  // namespace rivulet
