// The consumer's side of a file read as a stream of silence-cut chunks: each chunk comes with
// the signal that frees its slot in the producer's buffer. Implementations are used by one
// consumer thread at a time.
#pragma once

#include <functional>
#include <optional>

#include "Susurra/decoding/AudioChunk.hpp"

namespace susurra {

struct StreamedChunk {
  AudioChunk audioChunk;
  // Tells the producer the chunk is consumed; the consumer calls it exactly once.
  std::function<void()> completionSignal;
};

class FileChunkStream {
 public:
  virtual ~FileChunkStream() = default;
  // The next chunk in file order; none once the file has been read to its end. Throws the
  // reading error, and platform::CancellationError when the producer was cancelled before
  // the end, so that a cut-short file never passes for a whole one.
  virtual std::optional<StreamedChunk> next() = 0;
};

}  // namespace susurra
