/*
 * Drives one audio stream through the feature provider, the model and the timeline. Audio is
 * queued in the provider; flush() then pulls each ready chunk, predicts on it and hands the kept
 * rows to the timeline in one update. Streaming, whole-input runs, finalizing and enrolment all go
 * through flush() and differ in when the provider is reset, whether silence is appended first and
 * whether frames are counted. framesFedToModel_ decides how many leading output frames are dropped
 * as warm-up, so it must return to zero wherever a new timeline starts. A model has to be attached
 * before audio is accepted.
 */
#include "Rivulet/diarization/lseend/LSEENDDiarizer.hpp"

#include <algorithm>
#include <limits>
#include <map>
#include <set>
#include <utility>

#include "Rivulet/audio/AudioFileResampler.hpp"
#include "Rivulet/diarization/lseend/LSEENDError.hpp"

namespace rivulet {

LSEENDDiarizer::LSEENDDiarizer(const DiarizerTimelineConfig& timelineConfig)
    : timelineConfig_(timelineConfig), timeline_(std::make_shared<DiarizerTimeline>(timelineConfig)) {}

// The provider is built before any member changes, so if its construction throws, the previous
// session is still intact. The timeline is replaced, not reset: a caller holding the old shared
// pointer keeps the old results.
void LSEENDDiarizer::initialize(std::shared_ptr<LSEENDModel> model) {
  if (!model) throw LSEENDError::notInitialized();
  auto provider = std::make_unique<LSEENDFeatureProvider>(model->metadata());
  timelineConfig_.numSpeakers = model->metadata().maxSpeakers;
  timelineConfig_.frameDurationSeconds = model->metadata().frameDurationSeconds;
  timeline_ = std::make_shared<DiarizerTimeline>(timelineConfig_);
  model_ = std::move(model);
  provider_ = std::move(provider);
  framesFedToModel_ = 0;
  finalized_ = false;
}

std::optional<int> LSEENDDiarizer::targetSampleRate() const {
  if (!model_) return std::nullopt;
  return static_cast<int>(model_->metadata().sampleRate);
}

std::optional<double> LSEENDDiarizer::modelFrameHz() const {
  if (!model_) return std::nullopt;
  // The reciprocal of the frame length: 0.1 s per frame gives 10 Hz.
  return 1.0 / static_cast<double>(model_->metadata().frameDurationSeconds);
}

std::optional<std::int64_t> LSEENDDiarizer::numSpeakers() const {
  if (!model_) return std::nullopt;
  return model_->metadata().maxSpeakers;
}

void LSEENDDiarizer::require() const {
  if (!model_ || !provider_) throw LSEENDError::notInitialized();
}

void LSEENDDiarizer::addAudio(std::span<const float> samples, std::optional<double> sourceSampleRate) {
  if (samples.empty()) return;
  if (!provider_) throw LSEENDError::notInitialized();
  provider_->enqueueAudio(samples, sourceSampleRate, true);
}

// Runs the chunks that are ready and gives the timeline one batch of rows, maxSpeakers values per
// frame. With recordFrames the warm-up is worked out from framesFedToModel_ and the count
// advances; without it (the enrolment pass) the provider's own warm-up count stands and the
// session's count is untouched. Returns nothing when no frame was kept, as when every chunk lay
// inside the warm-up.
std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::flush(bool recordFrames,
                                                            const ProgressCallback& progress) {
  require();
  const auto& m = model_->metadata();
  // Input samples that one chunk advances by, used only for progress: a hop of 80, subsampling of
  // 10 and 5 output frames per chunk make 4000.
  const std::int64_t samplesPerChunk = m.hopLength * m.subsampling * m.chunkSize;
  const std::int64_t ready = provider_->readyChunks();
  std::vector<float> collected;
  collected.reserve(static_cast<std::size_t>(std::max<std::int64_t>(ready, 0) * m.maxSpeakers * m.chunkSize));
  std::int64_t chunks = 0;
  try {
    while (LSEENDInput* input = provider_->emitNextChunk()) {
      if (recordFrames) {
        // The part of this chunk still inside the first convDelay frames. With chunkSize 10 and
        // convDelay 25, successive chunks drop 10, 10, 5 and then 0 frames. It must be set before
        // predict(), and the count advances even if the prediction then fails.
        input->warmupFrames =
            std::max<std::int64_t>(0, std::min(m.chunkSize, m.convDelay - framesFedToModel_));
        framesFedToModel_ += m.chunkSize;
      }
      // Frames the chunk contributes, needed up front so that a failed prediction can be filled in
      // with exactly as many rows as a good one would have given.
      const std::int64_t kept = m.chunkSize - std::clamp<std::int64_t>(input->warmupFrames, 0, m.chunkSize);
      try {
        const auto rows = model_->predict(*input);
        collected.insert(collected.end(), rows.begin(), rows.end());
      } catch (...) {
        // The chunk's frames are unknown, not absent: later frames keep their times.
        collected.insert(collected.end(), static_cast<std::size_t>(kept * m.maxSpeakers),
                         std::numeric_limits<float>::quiet_NaN());
        throw;
      }
      ++chunks;
      if (progress) progress(chunks * samplesPerChunk, ready * samplesPerChunk, chunks);
    }
  } catch (...) {
    // Rows gathered before the failure are delivered here, because their chunks have already left
    // the provider's queue and cannot be run again.
    if (!collected.empty()) timeline_->addPredictions(collected, {});
    throw;
  }
  if (collected.empty()) return std::nullopt;
  return timeline_->addPredictions(collected, {});
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process() { return flush(true, nullptr); }

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::process(std::span<const float> samples,
                                                              std::optional<double> sourceSampleRate) {
  addAudio(samples, sourceSampleRate);
  return process();
}

std::optional<DiarizerTimelineUpdate> LSEENDDiarizer::finalizeSession() {
  // A second call is a no-op, so silence is not appended twice. reset(), cleanup(), initialize()
  // and a new complete run clear the flag.
  if (finalized_) return std::nullopt;
  require();
  // The silence must be queued before flush(), since the last real frames come out only once their
  // right context and the model's delay are filled. The timeline is closed after those frames have
  // reached it.
  provider_->drainRightContextWithSilence(true);
  auto update = flush(true, nullptr);
  timeline_->finalize();
  finalized_ = true;
  return update;
}

// Common body of both processComplete() forms: clear the old stream, let intake() queue the new
// audio, then run what is ready. intake() may call flush() itself, as the file form does, and the
// flush after it takes the remainder. Without finalizeOnCompletion, audio short of a whole chunk
// stays queued and the session remains open for more.
std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::completeFromProvider(
    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion, const ProgressCallback& progress,
    const std::function<void()>& intake) {
  require();
  // Read before the timeline is reset. By default speakers are kept when the timeline has no
  // segments, as after an enrolment, and dropped when it holds results of an earlier run.
  const bool keep = keepingEnrolledSpeakers.value_or(!timeline_->hasSegments());
  provider_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  timeline_->reset(keep);
  intake();
  if (finalizeOnCompletion) provider_->drainRightContextWithSilence(true);
  flush(true, progress);
  if (finalizeOnCompletion) {
    timeline_->finalize();
    finalized_ = true;
  }
  return timeline_;
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(std::span<const float> samples,
                                                                  std::optional<double> sourceSampleRate,
                                                                  std::optional<bool> keepingEnrolledSpeakers,
                                                                  bool finalizeOnCompletion,
                                                                  const ProgressCallback& progress) {
  return completeFromProvider(keepingEnrolledSpeakers, finalizeOnCompletion, progress,
                              [&] { addAudio(samples, sourceSampleRate); });
}

std::shared_ptr<DiarizerTimeline> LSEENDDiarizer::processComplete(const std::filesystem::path& audioFile,
                                                                  std::optional<bool> keepingEnrolledSpeakers,
                                                                  bool finalizeOnCompletion,
                                                                  const ProgressCallback& progress) {
  require();
  // The model runs chunk by chunk with its state carried, and a stream in pieces gives what
  // the whole input gives: the file is read and run a block at a time, so that a recording
  // of any length holds only a block and the timeline.
  AudioFileResampler file(audioFile, static_cast<double>(model_->metadata().sampleRate));
  // The expected total in model-rate samples, or 0 when the file's length is unknown.
  const auto expected = static_cast<std::int64_t>(file.fileSeconds().value_or(0) *
                                                  static_cast<double>(model_->metadata().sampleRate));
  // Each run reports from zero; the file's progress adds the runs before it.
  std::int64_t samplesBefore = 0, chunksBefore = 0, samplesNow = 0, chunksNow = 0;
  ProgressCallback overFile;
  if (progress) {
    // The total never falls below the work done: with 16000 expected and 20000 done, for instance
    // because silence was appended, it reports 20000 of 20000. The run's own total is ignored, as
    // it covers just one block.
    overFile = [&](std::int64_t samples, std::int64_t, std::int64_t chunks) {
      samplesNow = samples;
      chunksNow = chunks;
      const std::int64_t done = samplesBefore + samples;
      progress(done, std::max(expected, done), chunksBefore + chunks);
    };
  }
  return completeFromProvider(keepingEnrolledSpeakers, finalizeOnCompletion, overFile, [&] {
    for (std::span<const float> block = file.next(); !block.empty(); block = file.next()) {
      provider_->enqueueAudio(block, std::nullopt, true);
      flush(true, overFile);
      // Folds the finished block into the running totals and zeroes the current counts. Without
      // the zeroing, a block too short to complete a chunk would add the previous block's counts
      // again.
      samplesBefore += std::exchange(samplesNow, 0);
      chunksBefore += std::exchange(chunksNow, 0);
    }
  });
}

void LSEENDDiarizer::reset() {
  if (provider_) provider_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  timeline_->reset(false);
}

// Detaches the model and provider but leaves timeline_ in place, so results can still be read
// afterwards.
void LSEENDDiarizer::cleanup() {
  if (provider_) provider_->reset();
  framesFedToModel_ = 0;
  finalized_ = false;
  model_.reset();
  provider_.reset();
}

// Runs the sample through the live stream, picks the output slot that was most active and binds
// the speaker to it. On success the timeline restarts with its speakers kept, while the provider
// is not reset: the model's recurrent state carries over, and that ties the voice to its slot.
std::shared_ptr<DiarizerSpeaker> LSEENDDiarizer::enrollSpeaker(std::span<const float> samples,
                                                               std::optional<double> sourceSampleRate,
                                                               const std::optional<std::string>& name,
                                                               bool overwriting) {
  require();
  auto providerSnapshot = provider_->takeSnapshot();
  const auto timelineSnapshot = timeline_->takeSnapshot();
  const std::int64_t framesBefore = framesFedToModel_;
  auto rollback = [&] {
    provider_->rollback(std::move(providerSnapshot), false);
    timeline_->rollback(timelineSnapshot, false);
    framesFedToModel_ = framesBefore;
  };
  if (timeline_->hasSegments())
    logger_.warning("Enrolling speaker mid session. The timeline will be reset if successful.");
  try {
    // Pushes the earlier audio out first, so that the update examined below holds the enrolment
    // sample's activity and not the tail of what came before.
    provider_->drainRightContextWithSilence(true);
    flush(true, nullptr);
    // Slots the choice should avoid. With a name given, only slots whose speaker is already named
    // count as taken; without one, every slot that has a speaker does.
    std::set<std::int64_t> taken;
    for (const auto& [slot, speaker] : timeline_->speakers()) {
      if (!name || speaker->name()) taken.insert(slot);
    }
    provider_->enqueueAudio(samples, sourceSampleRate, false);
    provider_->drainRightContextWithSilence(true);
    const auto update = flush(false, nullptr);
    if (!update || update->finalizedSegments.empty()) {
      rollback();
      return nullptr;
    }
    // Each slot's score is its activity weighted by duration: 50 frames at 0.8 score 40 and beat
    // 30 frames at 0.9, which score 27.
    std::map<std::int64_t, float> scores;
    for (const auto* list : {&update->finalizedSegments, &update->tentativeSegments}) {
      for (const auto& s : *list)
        scores[s.speakerIndex] += s.activity * static_cast<float>(s.endFrame - s.startFrame);
    }
    // Slots in ascending order: a free slot beats a taken one, then the higher score; a tie
    // stays with the lower slot.
    std::optional<std::int64_t> chosen;
    for (const auto& [slot, score] : scores) {
      if (!chosen) {
        chosen = slot;
        continue;
      }
      const bool chosenTaken = taken.contains(*chosen), candidateTaken = taken.contains(slot);
      // A free slot wins whatever its score. With slot 0 taken at 40 and slots 1 and 2 free at 5
      // and 12, the choice moves from 0 to 1 and then to 2.
      if ((chosenTaken && !candidateTaken) || (chosenTaken == candidateTaken && score > scores[*chosen])) {
        chosen = slot;
      }
    }
    std::shared_ptr<DiarizerSpeaker> speaker;
    // Fails only for a named speaker without overwriting whose chosen slot is taken, meaning that
    // every active slot was taken. speaker then stays null and the call is rolled back.
    if (!name || overwriting || !taken.contains(*chosen)) {
      const auto speakers = timeline_->speakers();
      const auto existing = speakers.find(*chosen);
      // Without a name nothing is written: an existing record keeps the name it has.
      speaker =
          !name && existing != speakers.end() ? existing->second : timeline_->upsertSpeaker(name, *chosen);
    }
    if (!speaker) {
      rollback();
      return nullptr;
    }
    timeline_->reset(true);
    // The next convDelay output frames still belong to the enrolment's trailing silence; a zero
    // count makes flush() drop them, so that the new timeline starts with new audio.
    framesFedToModel_ = 0;
    return speaker;
  } catch (...) {
    rollback();
    throw;
  }
}

}  // namespace rivulet
