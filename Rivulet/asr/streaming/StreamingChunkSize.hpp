// The window sizes of the end-of-utterance recognizer. Its model is trained for attention
// chunks of two encoder frames (160 ms); a window holds one, two or eight of them and the
// windows follow each other without overlap, so every encoder frame is decoded once. The
// stream's first window is one encoder frame's hop (1280 samples) shorter, as the
// publisher's first chunk: its mel frames are one frame plus whole encoder frames. A plain
// value.
#pragma once

#include <cstdint>
#include <string>

namespace rivulet {

struct StreamingChunkSize {
  enum Case : std::uint8_t { ms160, ms320, ms1280 };

  constexpr StreamingChunkSize(Case value) : value(value) {}  // NOLINT: a case is a size
  Case value;

  // Samples of a window after the stream's first.
  std::int64_t chunkSamples() const;
  // Samples of the stream's first window.
  std::int64_t firstChunkSamples() const;
  // Mel frames of a window after the first (chunkSamples / 160).
  std::int64_t melFrames() const;
  // The window length shown in names and logs.
  std::int64_t durationMs() const;
  // Encoder frames per window, all of which are decoded.
  std::int64_t validOutputLen() const;
  // Mel frames of the previous window the encoder reads before a window.
  std::int64_t preCacheSize() const;
  // How far the windows move: a whole window.
  std::int64_t shiftSamples() const;
  std::string modelSubdirectory() const;
  // Milliseconds per encoder frame: 80.
  std::int64_t frameDurationMs() const;

  friend bool operator==(StreamingChunkSize, StreamingChunkSize) = default;
};

}  // namespace rivulet
