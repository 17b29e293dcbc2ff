// The recognizer's default chunked transcriber: the long-audio driver with the
// recognizer's chunk settings, decoding through an AsrManagerWindowDecoder. The one place
// that wires the recognizer to the driver. Safe from any thread.
#pragma once

#include "Rivulet/asr/parakeet/AsrManager.hpp"

namespace rivulet {

// An AsrManager::ChunkedTranscriber: transcribes `source` with `manager` and its worker
// clones. Throws what ChunkProcessor::process throws.
ASRResult transcribeInChunks(AsrManager& manager, const AudioSampleSource& source, std::int64_t totalSamples,
                             AsrManager::Clock::time_point start, const AsrManager::ProgressHandler& progress,
                             std::optional<Language> language, std::stop_token stop);

}  // namespace rivulet
