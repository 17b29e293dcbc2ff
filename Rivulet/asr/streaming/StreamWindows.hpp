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
#include <functional>
#include <memory>
#include <optional>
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

  // Pads `buffer` (holding the next window from its start, the stream ending with it) until
  // the next window and its look-ahead fit: the end of a stream is followed by silence, as
  // the publisher's front end, which pads the pre-emphasized samples with zeros, hears it.
  void padToWindow(std::vector<float>& buffer) const;

  // The stream's last window when it ends inside it, `tail` holding its samples to the
  // stream's end: the publisher runs it at its true length. Its frames are the whole
  // stream's centred in it, tailSamples / 160 of them (one more on the stream's first
  // window, whose frame on its start is its own), those near the end hearing the silence
  // after the stream.
  std::int64_t lastFrameCount(std::size_t tailSamples) const;
  // [1, nMels, lastFrameCount] band-major. Throws std::invalid_argument for a whole window
  // or more, or a tail without a frame.
  platform::MultiArray lastFrames(std::span<const float> tail);
  // The last window has been decoded: the stream moves on by its whole hops, which this
  // returns in samples; the samples after them (fewer than a hop) start the next window.
  std::size_t advanceLast(std::span<const float> tail);

  // `decode` returns the samples it consumed.
  using WindowDecode = std::function<std::size_t(std::span<const float> audio, bool last)>;

  // Decodes every window `buffer` holds with its look-ahead, each `decode(audio, false)`
  // getting the buffer from the window's start and the samples it consumed leaving the
  // buffer. When `decode` throws, the buffer starts with the failed window.
  void decodeWholeWindows(std::vector<float>& buffer, const WindowDecode& decode);

  // Decodes what `buffer` holds at a stream's end, none of it decoded yet and less than a
  // window and its look-ahead: `decode(audio, last)` gets each window from its start, whole
  // ones followed by the silence after the stream; with `trueLength` the window the stream
  // ends in comes unpadded, as the last (no call when it holds no frame), and the samples
  // after its whole hops stay buffered as the start of the next window. Without it that
  // window is padded to a whole one and the buffer ends empty. At the true length the
  // stream's frames are the publisher's: floor(N / 160) of a stream of N samples, the frame
  // on its last whole hop handed on masked to zeros. When `decode` throws, the buffer
  // starts with the failed window.
  void decodeStreamEnd(std::vector<float>& buffer, bool trueLength, const WindowDecode& decode);

 private:
  std::size_t firstSamples_;
  std::size_t windowSamples_;
  int nMels_;
  std::unique_ptr<AudioMelSpectrogram> mel_;
  void advanceBy(std::span<const float> audio, std::size_t samples);

  std::vector<float> history_;  // the samples before the next window, zeros at the start
  std::vector<float> span_;     // scratch: history, window, look-ahead
  bool atStart_ = true;
  // While a stream's end is decoded at the true length: its samples after the next window's start.
  std::optional<std::size_t> streamEnd_;
};

}  // namespace rivulet
