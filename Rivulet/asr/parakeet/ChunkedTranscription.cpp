#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"

#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"

namespace rivulet {

ASRResult transcribeInChunks(AsrManager& manager, const AudioSampleSource& source, std::int64_t totalSamples,
                             AsrManager::Clock::time_point start, const AsrManager::ProgressHandler& progress,
                             std::optional<Language> language, std::stop_token stop) {
  const ChunkProcessor processor(
      source, totalSamples, AppLogger("ChunkProcessor"), ChunkProcessor::kRecognizerOverlapSeconds,
      ChunkProcessor::kRecognizerMelContextSamples, ChunkProcessor::kRecognizerWarmupPrefixFrames);
  AsrManagerWindowDecoder decoder(manager);
  return processor.process(decoder, start, progress, language, std::move(stop));
}

}  // namespace rivulet
