// How the cache-aware streaming recognizers cut a stream into windows, as the publisher's
// models were trained on it: the stream's first window is `firstSamples` long (its log-mel
// frames are one frame plus whole encoder frames), every later one `windowSamples`. A
// window's mel frames are the whole stream's: each frame sees the samples around it, those
// before the window included, and a window is decoded only once the kLookaheadSamples
// after it have arrived, since its last frame is centred on its end. The frame centred on
// a window's start is the previous window's last.
//
// Thread-compatible: its owner runs one computation at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "Rivulet/audio/AudioMelSpectrogram.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class StreamWindows {
 public:
  // Half the analysis window: the samples after a window its last frame reads.
  static constexpr std::size_t kLookaheadSamples = 200;

  // The streaming models' front end with `nMels` bands (16 kHz, 512-point transform, 25 ms
  // symmetric Hann window every 10 ms, pre-emphasis 0.97, additive floor 2^-24). Throws
  // AudioMelSpectrogramError for a band count below 1 and std::invalid_argument for windows
  // that are not whole hops long or shorter than a transform.
  StreamWindows(std::size_t firstSamples, std::size_t windowSamples, int nMels);

  // The next window's length: `firstSamples` at the stream's start, else `windowSamples`.
  std::size_t nextWindowSamples() const;
  // Samples from the next window's start that it needs: the window and its look-ahead.
  std::size_t samplesNeeded() const { return nextWindowSamples() + kLookaheadSamples; }
  bool atStreamStart() const { return atStart_; }

  // The next window's log-mel frames as a float32 [1, nMels, F] array, band-major: on the
  // stream's first window F = firstSamples / 160 + 1 (centred on its samples 0, 160, ...,
  // firstSamples), on a later one F = windowSamples / 160 (centred on 160, ...,
  // windowSamples). `audio` starts at the window and holds samplesNeeded() samples or more.
  // Throws std::invalid_argument when it holds fewer.
  platform::MultiArray melFrames(std::span<const float> audio);

  // The window starting `audio` has been decoded: its last samples become the next window's
  // history, and the next window is a later one.
  void advance(std::span<const float> audio);
  // A fresh stream: silence before it and a first window next.
  void reset();

  // Appends zeros to `buffer` (holding the next window from its start) until the next
  // window and its look-ahead fit: the end of a stream is followed by silence.
  void padToWindow(std::vector<float>& buffer) const;

 private:
  std::size_t firstSamples_;
  std::size_t windowSamples_;
  int nMels_;
  std::unique_ptr<AudioMelSpectrogram> mel_;
  std::vector<float> history_;  // the samples before the next window, zeros at the start
  std::vector<float> span_;     // scratch: history, window, look-ahead
  bool atStart_ = true;
};

}  // namespace rivulet
