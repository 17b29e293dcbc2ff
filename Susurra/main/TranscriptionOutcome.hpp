// The per-input outcome of the batch transcription calls: the input's results, or the error
// that input raised. Plain values; thread-compatible.
#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "Susurra/vad/AudioChunking.hpp"

namespace susurra {

using TranscriptionResults = std::vector<std::shared_ptr<TranscriptionResult>>;
using TranscriptionOutcome = AudioChunking::ChunkOutcome;

inline bool isSuccess(const TranscriptionOutcome& outcome) {
  return std::holds_alternative<TranscriptionResults>(outcome);
}

// Each outcome's results, or none for a failure; one entry per outcome.
std::vector<std::optional<TranscriptionResults>> toOptionalArrays(
    const std::vector<TranscriptionOutcome>& outcomes);

}  // namespace susurra
