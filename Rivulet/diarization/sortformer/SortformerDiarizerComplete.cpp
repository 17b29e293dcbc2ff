// Whole-input processing: the spectrogram of the whole recording at once, walked chunk by
// chunk through the same model, state and state updater as streaming, and written into the
// timeline by one rebuild.
#include <algorithm>
#include <cstdio>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/diarization/sortformer/SortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/SortformerFeatureLoader.hpp"
#include "Rivulet/diarization/sortformer/detail/SortformerMelStream.hpp"

namespace rivulet {
namespace {

constexpr int kSpeakers = SortformerConfig::numSpeakers;

}  // namespace

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(
    std::span<const float> samples, std::optional<double> sourceSampleRate,
    std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion, const ProgressCallback& progress,
    std::stop_token stop) {
  const auto normalized = normalize(samples, sourceSampleRate);
  platform::MutexLock lock(mutex_);
  return processCompleteLocked(normalized, keepingEnrolledSpeakers, finalizeOnCompletion, progress, stop);
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processComplete(
    const std::filesystem::path& audioFile, std::optional<bool> keepingEnrolledSpeakers,
    bool finalizeOnCompletion, const ProgressCallback& progress, std::stop_token stop) {
  // The feature loader reads its chunks from the recording held whole, so a file longer than
  // AudioConverter::kMaxFileSeconds is refused (AudioConverterError::fileTooLong) before it
  // is read; a longer one can be fed through addAudio in pieces.
  const auto samples = AudioConverter(SortformerConfig::sampleRate, false).resampleAudioFile(audioFile);
  platform::MutexLock lock(mutex_);
  return processCompleteLocked(samples, keepingEnrolledSpeakers, finalizeOnCompletion, progress, stop);
}

std::shared_ptr<DiarizerTimeline> SortformerDiarizer::processCompleteLocked(
    std::span<const float> samples, std::optional<bool> keepingEnrolledSpeakers, bool finalizeOnCompletion,
    const ProgressCallback& progress, const std::stop_token& stop) {
  requireModelLocked();
  // Speakers enrolled into an untouched session survive unless the caller says otherwise.
  const bool keep = keepingEnrolledSpeakers.value_or(mel_->realSamplesReceived() == 0 && chunkIndex_ == 0);
  if (!keep) state_ = SortformerStreamingState(config_);
  resetBuffersLocked(keep);

  SortformerFeatureLoader loader(config_, samples);
  if (finalizeOnCompletion) loader.finishChunks();
  const auto total = static_cast<std::int64_t>(samples.size());
  const int half = SortformerConfig::subsamplingFactor / 2;
  std::vector<float> finalized;
  std::vector<float> tentative;
  try {
    while (auto chunk = loader.next()) {
      const int left = (chunk->leftOffset + half) / SortformerConfig::subsamplingFactor;
      const int right = (chunk->rightOffset + SortformerConfig::subsamplingFactor - 1) /
                        SortformerConfig::subsamplingFactor;
      const auto confirmed = runChunk(chunk->features, chunk->length, left, right, tentative, stop);
      finalized.insert(finalized.end(), confirmed.begin(), confirmed.end());
      ++chunkIndex_;
      if (progress) {
        const std::int64_t done =
            static_cast<std::int64_t>(chunkIndex_) * config_.coreFrames() * SortformerConfig::melStride;
        progress(std::min(total, done), total, chunkIndex_);
      }
    }
  } catch (...) {
    // The chunks already run stay in the model's memory; the counters start afresh.
    resetBuffersLocked(keep);
    throw;
  }
  numFramesProcessed_ = static_cast<std::int64_t>(finalized.size() + tentative.size()) / kSpeakers;
  if (config_.debugMode) {
    std::printf("[DEBUG] Phase 2 complete: diarizerChunks=%d, totalProbs=%zu, totalFrames=%lld\n",
                chunkIndex_, finalized.size() + tentative.size(),
                static_cast<long long>(numFramesProcessed_));
    std::fflush(stdout);
  }
  timeline_->rebuild(finalized, tentative, keep, finalizeOnCompletion);
  return timeline_;
}

}  // namespace rivulet
