/*
 * Cuts a sample stream into spans with a small state machine driven by one RMS value per window.
 * While nothing is open, quiet windows feed the pre-roll tail; an energetic one calls open, and
 * from then on windows collect in audio_ until close hands them over. State carries over between
 * calls, so a span may cross chunks, but samples after a chunk's last whole window are dropped.
 */
#include "Rivulet/asr/streaming/multilingual/NemotronBlankSpanTracker.hpp"

#include <cmath>

namespace rivulet {
namespace {

constexpr std::size_t kPreRollSamples = 3840;
// Pre-roll counts towards this limit: 187 windows (239360 samples) fit and the 188th overflows.
constexpr std::size_t kMaxSpanSamples = 240000;

float windowRms(std::span<const float> window) {
  double sum = 0;
  for (const float sample : window) sum += static_cast<double>(sample) * sample;
  return static_cast<float>(std::sqrt(sum / static_cast<double>(window.size())));
}

}  // namespace

void NemotronBlankSpanTracker::follow(std::span<const float> chunk, const std::function<void(Span)>& closed) {
  const std::int64_t chunkStartFrame = frameCursor_;
  const std::int64_t windows = static_cast<std::int64_t>(chunk.size()) / kWindowSamples;
  frameCursor_ += windows;
  for (std::int64_t w = 0; w < windows; ++w) {
    const std::span<const float> window =
        chunk.subspan(static_cast<std::size_t>(w * kWindowSamples), kWindowSamples);
    const std::int64_t frame = chunkStartFrame + w;
    const bool energetic = windowRms(window) >= rmsThreshold_;
    if (open_) {
      if (energetic) {
        silentRun_ = 0;
        lastSpeechFrame_ = frame;
        ++speechWindows_;
      } else {
        ++silentRun_;
      }
    } else if (!energetic) {
      preRollTail_.insert(preRollTail_.end(), window.begin(), window.end());
      if (preRollTail_.size() > kPreRollSamples)
        preRollTail_.erase(preRollTail_.begin(),
                           preRollTail_.end() - static_cast<std::ptrdiff_t>(kPreRollSamples));
    } else {
      // open copies only the pre-roll; the energetic window itself is appended below, like every
      // later one.
      open(frame);
    }
    if (!open_) continue;
    if (!overflowed_) {
      audio_.insert(audio_.end(), window.begin(), window.end());
      if (audio_.size() > kMaxSpanSamples) {
        // The span stays open without audio, so the rest of a long stretch is not taken for a new
        // span; close then discards it.
        overflowed_ = true;
        audio_.clear();
      }
    }
    // With four quiet windows, then loud, quiet, loud, quiet, quiet, frames 0 to 8, the span opens
    // at 4 with frames 1 to 3 as pre-roll. The quiet frame 5 is outlived, and frame 8 closes it
    // with lastSpeechFrame 6 and eight windows of audio.
    if (silentRun_ >= 2)
      if (std::optional<Span> span = close()) closed(std::move(*span));
  }
}

void NemotronBlankSpanTracker::open(std::int64_t frame) {
  open_ = true;
  startFrame_ = frame;
  lastSpeechFrame_ = frame;
  speechWindows_ = 1;
  silentRun_ = 0;
  audio_ = preRollTail_;
  preRollFrames_ = static_cast<std::int64_t>(preRollTail_.size()) / kWindowSamples;
  overflowed_ = false;
}

std::optional<NemotronBlankSpanTracker::Span> NemotronBlankSpanTracker::close() {
  if (!open_) return std::nullopt;
  Span span{std::move(audio_), startFrame_, lastSpeechFrame_, preRollFrames_};
  // Must be worked out before the counters below are reset.
  const bool worthALook = !overflowed_ && speechWindows_ >= 2;
  open_ = false;
  audio_.clear();
  speechWindows_ = 0;
  silentRun_ = 0;
  overflowed_ = false;
  preRollTail_.clear();
  if (!worthALook) return std::nullopt;
  return span;
}

void NemotronBlankSpanTracker::reset() {
  frameCursor_ = 0;
  open_ = false;
  startFrame_ = 0;
  lastSpeechFrame_ = 0;
  speechWindows_ = 0;
  preRollFrames_ = 0;
  silentRun_ = 0;
  audio_.clear();
  overflowed_ = false;
  preRollTail_.clear();
}

}  // namespace rivulet
