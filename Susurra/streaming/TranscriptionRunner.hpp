// What the live stream transcriber needs of a transcription: 16 kHz samples in, a result
// out, with progress reports on the way. The per-audio transcription task provides it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/results/TranscriptionResult.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"

namespace susurra {

// Called with each progress report; false stops the current window's decoding early,
// nothing or true lets it go on. May run on any thread.
using TranscriptionCallback = std::function<std::optional<bool>(const TranscriptionProgress& progress)>;

class TranscriptionRunner {
 public:
  virtual ~TranscriptionRunner() = default;

  // Transcribes `audioArray` from its first clip timestamp on; segment times are seconds
  // from the start of the samples. Never returns null; throws on failure.
  virtual std::shared_ptr<TranscriptionResult> run(std::span<const float> audioArray,
                                                   const DecodingOptions& decodeOptions,
                                                   const TranscriptionCallback& callback) = 0;
};

}  // namespace susurra
