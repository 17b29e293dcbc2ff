/*
 * Cuts overlapping windows from a growing sample vector. Positions count from the first sample
 * since the last clear, and the front of samples_ sits at bufferStartIndex_, so a cut subtracts
 * that index. Both window methods copy a window out, advance nextWindowCenterStart_ by the centre
 * alone, then trim what lies before the next left context.
 */
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowSampleBuffer.hpp"

#include <algorithm>
#include <string>

namespace rivulet {
namespace {

constexpr std::int64_t kSampleRate = 16000;
constexpr std::int64_t kMaxModelSamples = 240000;

}  // namespace

SlidingWindowSampleBuffer::SlidingWindowSampleBuffer(std::int64_t chunk, std::int64_t left,
                                                     std::int64_t right, bool keepUp)
    : logger_("SlidingWindowASR"), chunk_(chunk), left_(left), right_(right), keepUp_(keepUp) {}

void SlidingWindowSampleBuffer::append(const std::vector<float>& samples) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

void SlidingWindowSampleBuffer::clear() {
  samples_.clear();
  bufferStartIndex_ = 0;
  nextWindowCenterStart_ = 0;
  skippedWindowCount_ = 0;
}

std::int64_t SlidingWindowSampleBuffer::bufferedEnd() const {
  return bufferStartIndex_ + static_cast<std::int64_t>(samples_.size());
}

double SlidingWindowSampleBuffer::receivedSeconds() const {
  return static_cast<double>(bufferedEnd()) / static_cast<double>(kSampleRate);
}

void SlidingWindowSampleBuffer::trim() {
  // With left_ 20, the next centre at 300 and a buffer starting at 180, the samples before 280 go,
  // which is 100 of them.
  const std::int64_t trim = std::max<std::int64_t>(0, nextWindowCenterStart_ - left_) - bufferStartIndex_;
  if (trim < 1 || static_cast<std::int64_t>(samples_.size()) < trim) return;
  samples_.erase(samples_.begin(), samples_.begin() + trim);
  bufferStartIndex_ += trim;
}

std::optional<SlidingWindowSampleBuffer::Window> SlidingWindowSampleBuffer::nextWindow() {
  const std::int64_t end = bufferedEnd();
  std::int64_t centreLength = chunk_;
  if (keepUp_) {
    // Behind the audio by whole windows: the model runs on 240000 samples whatever the
    // window holds, so one window widened to every waiting chunk costs no more than one.
    // Chunks beyond what the model takes are the oldest, and are skipped.
    const std::int64_t ready = (end - (nextWindowCenterStart_ + chunk_ + right_)) / chunk_ + 1;
    // With chunk_ 100, right_ 20, centre 0 and end 350, windows complete at 120, 220 and 320, so
    // ready is 3. Division truncates toward zero, so ready can be 1 while the first window is
    // still incomplete; the comparison with windowEnd below catches that.
    if (ready > 1) {
      const std::int64_t widest =
          std::max<std::int64_t>(0, (kMaxModelSamples - left_ - chunk_ - right_) / chunk_);
      // With left_ 160000, chunk_ 32000, right_ 16000 and four windows ready, widest is 1: one
      // extra chunk is merged, two are skipped and the window fills exactly 240000 samples.
      const std::int64_t merged = std::min(ready - 1, widest);
      const std::int64_t skipped = ready - 1 - merged;
      if (skipped > 0) {
        nextWindowCenterStart_ += skipped * chunk_;
        skippedWindowCount_ += skipped;
        trim();
        logger_.info("Skipped " + std::to_string(skipped) + " stale window(s) to keep up with the audio");
      }
      centreLength += merged * chunk_;
    }
  }
  const std::int64_t centre = nextWindowCenterStart_;
  // Near the start of the stream fewer than left_ samples precede the centre, so the left context
  // is shorter.
  const std::int64_t windowStart = std::max<std::int64_t>(0, centre - left_);
  const std::int64_t windowEnd = centre + centreLength + right_;
  if (end < windowEnd) return std::nullopt;
  const std::int64_t from = std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
  const std::int64_t to = windowEnd - bufferStartIndex_;
  if (to <= from || to > static_cast<std::int64_t>(samples_.size())) return std::nullopt;
  Window window{{samples_.begin() + from, samples_.begin() + to}, windowStart, false};
  // Right context is not counted as passed, so those samples are cut again as centre later.
  nextWindowCenterStart_ += centreLength;
  trim();
  return window;
}

std::optional<SlidingWindowSampleBuffer::Window> SlidingWindowSampleBuffer::nextTailWindow() {
  const std::int64_t centre = nextWindowCenterStart_;
  const std::int64_t end = bufferedEnd();
  if (centre >= end) return std::nullopt;
  // With chunk_ 100, centre 300 and end 450, the first call takes 300 to 400 and the second 400 to
  // 450, marked as the last chunk. No right context is added.
  const std::int64_t take = std::min(end - centre, chunk_);
  const std::int64_t windowStart = std::max<std::int64_t>(0, centre - left_);
  const std::int64_t windowEnd = centre + take;
  const std::int64_t from = std::max<std::int64_t>(0, windowStart - bufferStartIndex_);
  const std::int64_t to = windowEnd - bufferStartIndex_;
  if (!(from < to && to <= static_cast<std::int64_t>(samples_.size()))) return std::nullopt;
  Window window{{samples_.begin() + from, samples_.begin() + to}, windowStart, windowEnd >= end};
  nextWindowCenterStart_ += take;
  trim();
  return window;
}

}  // namespace rivulet
