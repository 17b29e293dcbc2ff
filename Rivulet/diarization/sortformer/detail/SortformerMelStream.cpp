/*
 * Turns samples into mel frames and mel frames into overlapping chunks through two buffers, audio_
 * and features_. append and flushTail decide how many frames are due, and emit computes them and
 * drops the samples no later frame needs. nextChunk alone decides whether a chunk may run;
 * peekChunk copies it out and consumeChunk then trims features_. startFeat_ is an index into
 * features_, not into the whole stream, so each trim must move it too.
 */
#include "Rivulet/diarization/sortformer/detail/SortformerMelStream.hpp"

#include <algorithm>

namespace rivulet::detail {
namespace {

constexpr int kMels = SortformerConfig::melFeatures;

}  // namespace

SortformerMelStream::SortformerMelStream(const SortformerConfig& config)
    : config_(config), spectrogram_(AudioMelSpectrogram::Settings{}) {
  reset();
}

void SortformerMelStream::reset() {
  features_.clear();
  features_.reserve(static_cast<std::size_t>(config_.chunkMelFrames() + config_.coreFrames()) * kMels);
  startFeat_ = 0;
  lastSample_ = 0;
  melFramesEmitted_ = 0;
  realSamples_ = 0;
  exhausted_ = false;
  finishing_ = false;
  // The leading zeros centre the first frame on sample 0; realSamples_ does not count them.
  audio_.assign(static_cast<std::size_t>(spectrogram_.nFFT() / 2), 0.0f);
}

bool SortformerMelStream::append(std::span<const float> samples) {
  if (exhausted_) return false;
  audio_.insert(audio_.end(), samples.begin(), samples.end());
  realSamples_ += static_cast<std::int64_t>(samples.size());
  const int halfWindow = SortformerConfig::melWindow / 2;
  // Needed because the division below truncates toward zero: a small negative difference would
  // give frame 0 before its window is filled.
  if (realSamples_ < halfWindow) return true;
  // Index of the last frame whose window is filled. With a window of 400 and a stride of 160, 1000
  // samples give 800 / 160 = 5; if 4 frames are out, 5 - 4 + 1 = 2 are due.
  const std::int64_t last = (realSamples_ - halfWindow) / SortformerConfig::melStride;
  const std::int64_t frames = last - melFramesEmitted_ + 1;
  if (frames > 0) emit(static_cast<int>(frames));
  return true;
}

void SortformerMelStream::flushTail() {
  if (exhausted_) return;
  exhausted_ = true;
  if (realSamples_ == 0) return;
  const std::int64_t total = realSamples_ / SortformerConfig::melStride;
  const std::int64_t frames = total - melFramesEmitted_;
  if (frames <= 0) return;
  // The pad continues the pre-emphasis to zero, as the whole signal's zero margin does.
  const float x = audio_.empty() ? 0.0f : audio_.back();
  float factor = 1;
  // With a last sample of 0.5 and a coefficient of 0.97 the pad starts at 0.485, and 0.485 - 0.97
  // * 0.5 = 0.
  for (int i = 0; i < spectrogram_.nFFT() / 2; ++i) {
    factor *= spectrogram_.preemph();
    audio_.push_back(x * factor);
  }
  emit(static_cast<int>(frames));
}

void SortformerMelStream::emit(int frames) {
  const auto result = spectrogram_.computeFlatTransposed(audio_, lastSample_,
                                                         AudioMelSpectrogram::PaddingMode::prePadded, frames);
  features_.insert(features_.end(), result.mel.begin(),
                   result.mel.begin() + static_cast<std::ptrdiff_t>(frames) * kMels);
  const auto consumed =
      std::min(audio_.size(), static_cast<std::size_t>(frames) * SortformerConfig::melStride);
  // Read before the erase: the next call needs the sample just ahead of its buffer for the
  // pre-emphasis. Only whole strides are dropped, so the overlap with the next frame stays.
  if (consumed > 0) lastSample_ = audio_[consumed - 1];
  audio_.erase(audio_.begin(), audio_.begin() + static_cast<std::ptrdiff_t>(consumed));
  melFramesEmitted_ += frames;
}

void SortformerMelStream::finishChunks() { finishing_ = true; }

std::optional<std::pair<std::int64_t, std::int64_t>> SortformerMelStream::nextChunk() const {
  const std::int64_t right =
      static_cast<std::int64_t>(config_.chunkRightContext) * SortformerConfig::subsamplingFactor;
  const std::int64_t available = static_cast<std::int64_t>(features_.size()) / kMels;
  const std::int64_t end = std::min(available, startFeat_ + config_.coreFrames());
  if (startFeat_ >= end) return std::nullopt;
  const std::int64_t rest = std::min(right, available - end);
  // With a core of 48, a right context of 56, startFeat_ 8 and 100 frames available, end is 56 and
  // rest is 44: the chunk waits, or runs with 44 once finishing.
  if (rest < right && !finishing_) return std::nullopt;
  return std::pair{end, rest};
}

std::optional<MelChunk> SortformerMelStream::peekChunk() const {
  const auto next = nextChunk();
  if (!next) return std::nullopt;
  const auto [end, right] = *next;
  const std::int64_t factor = SortformerConfig::subsamplingFactor;
  const std::int64_t left =
      std::min(startFeat_, static_cast<std::int64_t>(config_.chunkLeftContext) * factor);
  const std::int64_t from = startFeat_ - left;
  MelChunk chunk;
  chunk.mel.assign(features_.begin() + from * kMels, features_.begin() + (end + right) * kMels);
  chunk.melLength = static_cast<int>(end + right - from);
  // In model frames: the left context rounded to the nearest, the right one rounded up.
  chunk.leftContext = static_cast<int>((left + factor / 2) / factor);
  // With a factor of 8, 3 mel frames count as 0 on the left (7 / 8) but as 1 on the right (10 /
  // 8).
  chunk.rightContext = static_cast<int>((right + factor - 1) / factor);
  return chunk;
}

void SortformerMelStream::consumeChunk() {
  const auto next = nextChunk();
  if (!next) return;
  const std::int64_t end = next->first;
  const std::int64_t left =
      static_cast<std::int64_t>(config_.chunkLeftContext) * SortformerConfig::subsamplingFactor;
  startFeat_ = end;
  // Keep exactly the next chunk's left context before it.
  const std::int64_t drop = end - left;
  // An end of 56 and a left context of 8 drop 48 frames and put startFeat_ at 8. Early in the
  // stream end may not exceed left, and everything is kept.
  if (drop >= 1) {
    features_.erase(features_.begin(), features_.begin() + drop * kMels);
    startFeat_ -= drop;
  }
}

}  // namespace rivulet::detail
