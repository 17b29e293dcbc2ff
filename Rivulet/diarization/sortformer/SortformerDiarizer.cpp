/*
 * Runs a streaming session from raw samples to timeline updates. Samples are resampled before the
 * lock is taken and appended to the mel stream, which hands out chunks; each chunk runs through
 * the model with the current streaming state, and its probabilities are gathered and committed to
 * the timeline. Helpers ending in Locked expect the caller to hold the mutex. A model must be
 * installed before chunks can run, and finalizeSession closes the session until a reset, a cleanup
 * or a new model opens another.
 */
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"

#include <algorithm>
#include <utility>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/core/DecimalText.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/SortformerModels.hpp"
#include "Rivulet/diarization/sortformer/detail/SortformerMelStream.hpp"

namespace rivulet {
namespace {

constexpr int kSpeakers = SortformerConfig::numSpeakers;

// Works on its own copy, so the caller's configuration is unchanged. The slot count must equal
// kSpeakers because frame counts below are value counts divided by it.
DiarizerTimelineConfig fitted(DiarizerTimelineConfig timelineConfig, const SortformerConfig& config) {
  timelineConfig.numSpeakers = kSpeakers;
  timelineConfig.frameDurationSeconds = config.frameDurationSeconds();
  return timelineConfig;
}

}  // namespace

SortformerDiarizer::SortformerDiarizer(const SortformerConfig& config,
                                       const DiarizerTimelineConfig& timelineConfig)
    : config_(config),
      updater_(config),
      timeline_(std::make_shared<DiarizerTimeline>(fitted(timelineConfig, config))),
      state_(config),
      mel_(std::make_unique<detail::SortformerMelStream>(config)) {}

// Defined here because the header only forward-declares SortformerMelStream, and destroying the
// unique_ptr needs the complete type.
SortformerDiarizer::~SortformerDiarizer() = default;

// Compares five streaming sizes and only logs a difference. A model without an embedded
// configuration passes silently. It reads just constant members and the given model, so it can run
// before the lock is taken.
void SortformerDiarizer::validateConfigMatch(const SortformerMainModel& model) const {
  const auto embedded = model.embeddedConfig();
  if (!embedded) return;
  if (embedded->chunkLen == config_.chunkLen && embedded->chunkLeftContext == config_.chunkLeftContext &&
      embedded->chunkRightContext == config_.chunkRightContext && embedded->fifoLen == config_.fifoLen &&
      embedded->spkcacheLen == config_.spkcacheLen) {
    return;
  }
  auto sizes = [](auto chunk, auto left, auto right, auto fifo, auto cache) {
    return "(chunkLen=" + std::to_string(chunk) + ", leftCtx=" + std::to_string(left) +
           ", rightCtx=" + std::to_string(right) + ", fifoLen=" + std::to_string(fifo) +
           ", spkcacheLen=" + std::to_string(cache) + ")";
  };
  logger_.error(
      "Sortformer config mismatch — diarizer config does not match the loaded model. This produces incorrect "
      "and "
      "much slower diarization. diarizer" +
      sizes(config_.chunkLen, config_.chunkLeftContext, config_.chunkRightContext, config_.fifoLen,
            config_.spkcacheLen) +
      " vs model" +
      sizes(embedded->chunkLen, embedded->chunkLeftContext, embedded->chunkRightContext, embedded->fifoLen,
            embedded->spkcacheLen) +
      ". Construct SortformerDiarizer with the SortformerConfig matching the model variant.");
}

// The cache and FIFO in the old state came from the previous model's output, so they are replaced
// together with the model. Named speakers are dropped too, as the timeline is reset without
// keeping them.
void SortformerDiarizer::installLocked(std::shared_ptr<SortformerMainModel> model) {
  model_ = std::move(model);
  state_ = SortformerStreamingState(config_);
  resetBuffersLocked(false);
}

void SortformerDiarizer::initialize(std::shared_ptr<SortformerMainModel> model) {
  if (!model) throw SortformerError::notInitialized();
  validateConfigMatch(*model);
  platform::MutexLock lock(mutex_);
  installLocked(std::move(model));
  logger_.info("Sortformer initialized with pre-loaded models");
}

// The model is loaded and checked before the lock, so an exception up to that point leaves the
// current session untouched. The local pointer is kept for reading the load time after the lock is
// released.
void SortformerDiarizer::initialize(const std::filesystem::path& mainModelPath,
                                    std::optional<platform::ComputeUnits> computeUnits) {
  logger_.info("Initializing Sortformer diarizer (combined pipeline mode)");
  const std::shared_ptr<SortformerModels> model =
      SortformerModels::load(config_, mainModelPath, computeUnits);
  validateConfigMatch(*model);
  {
    platform::MutexLock lock(mutex_);
    installLocked(model);
  }
  logger_.info("Sortformer initialized in " + fixedDecimals(model->compilationSeconds(), 2) + "s");
}

// Returns a copy taken under the lock; later chunks do not change it.
SortformerStreamingState SortformerDiarizer::state() const {
  platform::MutexLock lock(mutex_);
  return state_;
}

bool SortformerDiarizer::isAvailable() const {
  platform::MutexLock lock(mutex_);
  return model_ != nullptr;
}

std::int64_t SortformerDiarizer::numFramesProcessed() const {
  platform::MutexLock lock(mutex_);
  return numFramesProcessed_;
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::timeline() const {
  platform::MutexLock lock(mutex_);
  return timeline_;
}

// Uses no guarded member, so callers run it before locking and a slow resampling blocks nobody.
// Empty input and input already at the model's rate are copied without creating a converter.
std::vector<float> SortformerDiarizer::normalize(std::span<const float> samples,
                                                 std::optional<double> sourceSampleRate) const {
  if (!sourceSampleRate || *sourceSampleRate == SortformerConfig::sampleRate || samples.empty()) {
    return {samples.begin(), samples.end()};
  }
  return AudioConverter(SortformerConfig::sampleRate, false).resample(samples, *sourceSampleRate);
}

// A false result from append means the samples were refused. The flag limits the warning to one
// per session and is cleared by resetBuffersLocked.
void SortformerDiarizer::intakeLocked(std::span<const float> samples) {
  if (mel_->append(samples)) return;
  if (!warnedDroppedAudio_) {
    logger_.warning("Audio added after finalizeSession is ignored; call reset() to start a new session");
    warnedDroppedAudio_ = true;
  }
}

void SortformerDiarizer::addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) {
  const auto normalized = normalize(samples, sourceSampleRate);
  platform::MutexLock lock(mutex_);
  intakeLocked(normalized);
}

void SortformerDiarizer::requireModelLocked() const {
  if (!model_) throw SortformerError::notInitialized();
}

// The stop check comes first, and the state is passed for updating only after inference has
// returned. A stop or a model error therefore leaves the state ready for the same chunk to run
// again.
std::vector<float> SortformerDiarizer::runChunk(std::span<const float> mel, int melLength, int leftContext,
                                                int rightContext, std::vector<float>& tentative,
                                                const std::stop_token& stop) {
  detail::throwIfCancelled(stop);
  auto output = model_->runMainModel(mel, melLength, state_.spkcache, state_.spkcacheLength, state_.fifo,
                                     state_.fifoLength);
  // Limits the embeddings to the frames the model reports as valid. The outer min means resize can
  // only shrink the vector, and a negative length counts as 0.
  const auto embeddings =
      std::min(output.chunkEmbeddings.size(), static_cast<std::size_t>(std::max(output.chunkLength, 0)) *
                                                  static_cast<std::size_t>(SortformerConfig::preEncoderDims));
  output.chunkEmbeddings.resize(embeddings);
  auto result =
      updater_.streamingUpdate(state_, output.chunkEmbeddings, output.predictions, leftContext, rightContext);
  // Replaces the previous chunk's tentative values instead of appending to them, so after several
  // chunks only the last one's remain.
  tentative = std::move(result.tentative);
  return std::move(result.confirmed);
}

SortformerDiarizer::Collected SortformerDiarizer::runChunksLocked(const std::stop_token& stop) {
  Collected collected;
  try {
    while (auto chunk = mel_->peekChunk()) {
      const auto confirmed = runChunk(chunk->mel, chunk->melLength, chunk->leftContext, chunk->rightContext,
                                      collected.tentative, stop);
      // Consumed only after the chunk has succeeded; doing it earlier would lose the chunk when
      // runChunk throws.
      mel_->consumeChunk();
      collected.finalized.insert(collected.finalized.end(), confirmed.begin(), confirmed.end());
      collected.ranChunk = true;
      ++chunkIndex_;
    }
  } catch (...) {
    // What was computed stays; the failed chunk waits in the mel stream for the next call.
    commitLocked(collected);
    throw;
  }
  return collected;
}

// Does nothing when no confirmed values were gathered, even if tentative ones exist. Otherwise the
// chunk starts at the current frame counter: with the counter at 100 and 24 confirmed values, 24 /
// 4 = 6 frames start at 100 and the counter moves to 106.
std::optional<DiarizerTimelineUpdate> SortformerDiarizer::commitLocked(Collected& collected) {
  if (collected.finalized.empty()) return std::nullopt;
  const auto frames = static_cast<std::int64_t>(collected.finalized.size()) / kSpeakers;
  DiarizerChunkResult chunk{numFramesProcessed_, std::move(collected.finalized), frames,
                            std::move(collected.tentative), 0};
  // Counted from the moved-to vector, since collected.tentative has already been emptied into the
  // chunk.
  chunk.tentativeFrameCount = static_cast<std::int64_t>(chunk.tentativePredictions.size()) / kSpeakers;
  numFramesProcessed_ += frames;
  return timeline_->addChunk(chunk);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::processLocked(const std::stop_token& stop) {
  requireModelLocked();
  Collected collected = runChunksLocked(stop);
  return commitLocked(collected);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process(std::stop_token stop) {
  platform::MutexLock lock(mutex_);
  return processLocked(stop);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::process(std::span<const float> samples,
                                                                  std::optional<double> sourceSampleRate,
                                                                  std::stop_token stop) {
  const auto normalized = normalize(samples, sourceSampleRate);
  platform::MutexLock lock(mutex_);
  // An exhausted stream ends the call before the model check, so it returns no update instead of
  // throwing notInitialized. Intake still runs so that refused audio is logged.
  if (mel_->exhausted()) {
    intakeLocked(normalized);
    return std::nullopt;
  }
  // The samples are stored before the model check and before any chunk runs. After an exception
  // they are still in the stream, so a retry should use the overload without samples; passing them
  // again would add them twice.
  intakeLocked(normalized);
  return processLocked(stop);
}

std::optional<DiarizerTimelineUpdate> SortformerDiarizer::finalizeSession(std::stop_token stop) {
  platform::MutexLock lock(mutex_);
  requireModelLocked();
  if (finalized_) return std::nullopt;
  mel_->flushTail();
  mel_->finishChunks();
  Collected collected = runChunksLocked(stop);
  // When no chunk was left to run, the tentative values from the last commit are still in the
  // timeline and are taken from there.
  if (!collected.ranChunk) collected.tentative = timeline_->tentativePredictions();
  auto& values = collected.finalized;
  // No later audio can revise the tentative values, so they are appended as confirmed: 8 confirmed
  // and 12 tentative values give 20 / 4 = 5 frames. commitLocked would not do here, because it
  // returns early when only tentative values remain.
  values.insert(values.end(), collected.tentative.begin(), collected.tentative.end());
  numFramesProcessed_ += static_cast<std::int64_t>(values.size()) / kSpeakers;
  std::optional<DiarizerTimelineUpdate> update;
  if (!values.empty()) update = timeline_->addPredictions(values, {});
  timeline_->finalize();
  // Set last, so a stop or an error above leaves the session open and the next call can continue
  // with the remaining chunks.
  finalized_ = true;
  return update;
}

// Leaves state_ alone; the callers here renew or clean it themselves before calling.
void SortformerDiarizer::resetBuffersLocked(bool keepingSpeakers) {
  mel_->reset();
  chunkIndex_ = 0;
  numFramesProcessed_ = 0;
  finalized_ = false;
  warnedDroppedAudio_ = false;
  timeline_->reset(keepingSpeakers);
}

// Keeps the installed model, so processing can start again at once.
void SortformerDiarizer::reset() {
  platform::MutexLock lock(mutex_);
  state_ = SortformerStreamingState(config_);
  resetBuffersLocked(false);
  logger_.debug("Sortformer state reset");
}

// Without a model, process() throws until initialize() is called again, while addAudio() still
// accepts samples.
void SortformerDiarizer::cleanup() {
  platform::MutexLock lock(mutex_);
  model_.reset();
  state_.cleanup();
  resetBuffersLocked(false);
  logger_.info("Sortformer resources cleaned up");
}

}  // namespace rivulet
