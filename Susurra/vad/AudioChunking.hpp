// Moves the results of separately transcribed chunks onto the timeline of the whole audio.
// Stateless; thread-safe (the results change under their own locks).
#pragma once

#include <exception>
#include <memory>
#include <variant>
#include <vector>

#include "Susurra/decoding/AudioChunk.hpp"
#include "Susurra/results/TranscriptionResult.hpp"

namespace susurra::AudioChunking {

// One chunk's transcription: its results, or the error that stopped it.
using ChunkOutcome = std::variant<std::vector<std::shared_ptr<TranscriptionResult>>, std::exception_ptr>;

// The successful results, in chunk order, each shifted in place by its chunk's offset (segment
// `seek` by the offset in samples; segment and word times, and the result's `seekTime`, by it
// in seconds). A failed chunk is logged at debug level and left out; so is an outcome without
// a chunk of its own.
std::vector<std::shared_ptr<TranscriptionResult>> updateSeekOffsetsForResults(
    const std::vector<ChunkOutcome>& chunkedResults, const std::vector<AudioChunk>& audioChunks);

}  // namespace susurra::AudioChunking
