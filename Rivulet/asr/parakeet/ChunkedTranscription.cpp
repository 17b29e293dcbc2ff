/*
 * Connects the long-audio driver to a recognizer, with or without a memo of windows decoded
 * earlier. While a recording is still running, early windows are decoded on a worker clone; the
 * final run then gets a clone of its own whose transcriber looks in the memo first. Both sides use
 * the same chunk settings, which is what ties the early windows to the later run. Either clone may
 * be unavailable, and then the result is null.
 */
#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"

#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"

namespace rivulet {

namespace {

// The overlap, mel context and warm-up prefix must stay the same three that makeEarlyWindows
// passes, since they determine how the audio is cut into windows.
ChunkProcessor recognizerProcessor(const AudioSampleSource& source, std::int64_t totalSamples) {
  return ChunkProcessor(
      source, totalSamples, AppLogger("ChunkProcessor"), ChunkProcessor::kRecognizerOverlapSeconds,
      ChunkProcessor::kRecognizerMelContextSamples, ChunkProcessor::kRecognizerWarmupPrefixFrames);
}

}  // namespace

ASRResult transcribeInChunks(AsrManager& manager, const AudioSampleSource& source, std::int64_t totalSamples,
                             AsrManager::Clock::time_point start, const AsrManager::ProgressHandler& progress,
                             std::optional<Language> language, std::stop_token stop) {
  const ChunkProcessor processor = recognizerProcessor(source, totalSamples);
  AsrManagerWindowDecoder decoder(manager);
  return processor.process(decoder, start, progress, language, std::move(stop));
}

AsrManager::ChunkedTranscriber chunkedTranscriberWith(std::shared_ptr<WindowMemo> memo) {
  // The closure shares ownership of the memo, so it lives as long as the transcriber. The
  // processor and decoders are built anew for each call; only the memo carries over.
  return [memo = std::move(memo)](AsrManager& manager, const AudioSampleSource& source,
                                  std::int64_t totalSamples, AsrManager::Clock::time_point start,
                                  const AsrManager::ProgressHandler& progress,
                                  std::optional<Language> language, std::stop_token stop) {
    const ChunkProcessor processor = recognizerProcessor(source, totalSamples);
    AsrManagerWindowDecoder recognizer(manager);
    // Wraps the plain decoder, which is declared first and so outlives it.
    MemoWindowDecoder decoder(recognizer, memo);
    return processor.process(decoder, start, progress, language, std::move(stop));
  };
}

std::unique_ptr<AsrManager> recognizerTakingEarlyWindows(const AsrManager& manager,
                                                         std::shared_ptr<WindowMemo> memo) {
  if (!memo || memo->empty()) return nullptr;
  std::unique_ptr<AsrManager> run = manager.makeWorkerClone();
  // Set on the clone only, so the caller's manager keeps the transcriber it had.
  if (run) run->setChunkedTranscriber(chunkedTranscriberWith(std::move(memo)));
  return run;
}

std::unique_ptr<EarlyWindows> makeEarlyWindows(const AsrManager& manager,
                                               std::function<bool()> raisePriority) {
  std::unique_ptr<AsrManager> worker = manager.makeWorkerClone();
  if (!worker) return nullptr;
  // The worker moves into the decoder and the decoder into the result, so the caller has just one
  // object to keep.
  return std::make_unique<EarlyWindows>(
      std::make_unique<AsrManagerWindowDecoder>(std::move(worker)),
      ChunkingOptions{ChunkProcessor::kRecognizerOverlapSeconds, ChunkProcessor::kRecognizerMelContextSamples,
                      ChunkProcessor::kRecognizerWarmupPrefixFrames},
      std::nullopt, std::move(raisePriority));
}

}  // namespace rivulet
