// The window sizes of the end-of-utterance recognizer. A window of `chunkSamples` moves by
// `shiftSamples`; of each window only the first `validOutputLen` encoder frames are
// decoded, which together cover exactly one shift. A plain value.
#pragma once

#include <cstdint>
#include <string>

namespace rivulet {

struct StreamingChunkSize {
  enum Case : std::uint8_t { ms160, ms320, ms1280 };

  constexpr StreamingChunkSize(Case value) : value(value) {}  // NOLINT: a case is a size
  Case value;

  std::int64_t chunkSamples() const;
  std::int64_t melFrames() const;
  // The window length shown in names and logs (630 for ms320: its window, not its step).
  std::int64_t durationMs() const;
  std::int64_t validOutputLen() const;
  std::int64_t preCacheSize() const;
  std::int64_t shiftSamples() const;
  std::string modelSubdirectory() const;
  // Milliseconds per decoded encoder frame: 40 for ms160, 80 otherwise.
  std::int64_t frameDurationMs() const;

  friend bool operator==(StreamingChunkSize, StreamingChunkSize) = default;
};

}  // namespace rivulet
