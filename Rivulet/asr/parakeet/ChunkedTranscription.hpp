// The recognizer's default chunked transcriber: the long-audio driver with the
// recognizer's chunk settings, decoding through an AsrManagerWindowDecoder. The one place
// that wires the recognizer to the driver. Safe from any thread.
#pragma once

#include <functional>
#include <memory>

#include "Rivulet/asr/longaudio/EarlyWindows.hpp"
#include "Rivulet/asr/longaudio/WindowMemo.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"

namespace rivulet {

// An AsrManager::ChunkedTranscriber: transcribes `source` with `manager` and its worker
// clones. Throws what ChunkProcessor::process throws.
ASRResult transcribeInChunks(AsrManager& manager, const AudioSampleSource& source, std::int64_t totalSamples,
                             AsrManager::Clock::time_point start, const AsrManager::ProgressHandler& progress,
                             std::optional<Language> language, std::stop_token stop);

// transcribeInChunks that takes the windows `memo` holds from there instead of decoding
// them again.
AsrManager::ChunkedTranscriber chunkedTranscriberWith(std::shared_ptr<WindowMemo> memo);

// A recognizer of its own for the run over a finished recording, sharing `manager`'s models,
// whose long-audio driver takes the windows `memo` holds, decoded or still being decoded
// (it waits for those rather than decode them again); null when the memo holds none (a
// dictation of one window: `manager` itself serves) or without models.
std::unique_ptr<AsrManager> recognizerTakingEarlyWindows(const AsrManager& manager,
                                                         std::shared_ptr<WindowMemo> memo);

// Early windows decoded on a worker clone of `manager` with the recognizer's chunk
// settings, for a run through chunkedTranscriberWith; null without models. `raisePriority`
// as EarlyWindows takes it.
std::unique_ptr<EarlyWindows> makeEarlyWindows(const AsrManager& manager,
                                               std::function<bool()> raisePriority = {});

}  // namespace rivulet
