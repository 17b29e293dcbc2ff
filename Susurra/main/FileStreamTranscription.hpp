// Transcribes a file's chunk stream chunk by chunk: each chunk's results are moved onto the
// file's time line, its completion is signalled so the producer can read on, and the results
// of the whole file come back ordered by their start. Stateless; one call consumes one
// stream on the calling thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>

#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/FileChunkStream.hpp"
#include "Susurra/main/TranscriptionOutcome.hpp"
#include "Susurra/results/TranscriptionTimings.hpp"

namespace susurra::FileStreamTranscription {

// Transcribes one chunk's samples that start at the given sample of the file; results in
// chunk coordinates.
using ChunkTranscriber =
    std::function<TranscriptionResults(const std::vector<float>& samples, std::int64_t offset)>;
using StateReporter = std::function<void(TranscriptionState)>;

// Throws WhisperError(transcriptionFailed) for non-empty clip timestamps before reading or
// reporting anything. With a reporter, reports `transcribing` at the start and `finished`
// once on every way out. A stream error, a chunk's transcription error or a cancellation
// (of the producer, or of `stop`) ends the call with that error and no partial results.
// Every chunk taken from the stream has its completion signalled exactly once.
TranscriptionResults transcribe(FileChunkStream& stream, const std::optional<DecodingOptions>& options,
                                const ChunkTranscriber& transcribeChunk, const StateReporter& report = {},
                                std::stop_token stop = {});

}  // namespace susurra::FileStreamTranscription
