// The 16 kHz samples a sliding-window recognizer has received but not yet windowed past,
// and the cut of each next window from them: left context, centre and right context, or at
// the end a tail window with whatever centre is left. Samples no later window reaches are
// dropped as windows are cut.
//
// With keepUp a buffer that holds several complete windows cuts them as one wider window,
// skipping the oldest when more wait than one model input holds.
//
// Thread-compatible: the recognizer keeps it under its own mutex.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "Rivulet/core/AppLogger.hpp"

namespace rivulet {

class SlidingWindowSampleBuffer {
 public:
  struct Window {
    std::vector<float> samples;
    std::int64_t startSample = 0;
    bool isLastChunk = false;
  };

  // Window parts in samples.
  SlidingWindowSampleBuffer(std::int64_t chunk, std::int64_t left, std::int64_t right, bool keepUp);

  void append(const std::vector<float>& samples);
  // The next complete window, or nullopt until enough samples have arrived.
  std::optional<Window> nextWindow();
  // The next window of what is left once the input has ended; the one reaching the last
  // sample is the last chunk. Nullopt when nothing is left.
  std::optional<Window> nextTailWindow();
  // Forgets every sample; later audio is windowed from sample 0 again.
  void clear();

  // Seconds of audio received since the start or the last clear().
  double receivedSeconds() const;
  // Windows skipped to keep up since the start, the last clear() or resetSkippedWindowCount().
  std::int64_t skippedWindowCount() const { return skippedWindowCount_; }
  void resetSkippedWindowCount() { skippedWindowCount_ = 0; }

 private:
  void trim();
  std::int64_t bufferedEnd() const;

  AppLogger logger_;
  std::int64_t chunk_, left_, right_;
  bool keepUp_;
  std::vector<float> samples_;
  std::int64_t bufferStartIndex_ = 0;
  std::int64_t nextWindowCenterStart_ = 0;
  std::int64_t skippedWindowCount_ = 0;
};

}  // namespace rivulet
