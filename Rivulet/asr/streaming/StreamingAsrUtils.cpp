/*
 * Holds the steps chunked recognizers share, working on buffers and counters the caller owns.
 * Audio is converted and appended, and at the stream's end the remainder is drained chunk by
 * chunk. The other helpers read an encoder's metadata, report partial text and load a model
 * folder.
 */
#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"

#include <utility>

#include "Rivulet/hub/ModelFolderDownload.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::StreamingAsrUtils {

void appendAudio(const platform::PcmBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& audioBuffer) {
  // Conversion finishes before the buffer is touched, so a throw here leaves it unchanged.
  const std::vector<float> samples = converter.resampleBuffer(buffer);
  audioBuffer.insert(audioBuffer.end(), samples.begin(), samples.end());
}

void resetSharedState(std::vector<float>& audioBuffer, std::vector<std::int64_t>& accumulatedTokenIds,
                      std::int64_t& processedChunks) {
  audioBuffer.clear();
  accumulatedTokenIds.clear();
  processedChunks = 0;
}

bool processRemainingAudio(std::vector<float>& audioBuffer, std::size_t chunkSamples,
                           const std::function<void(std::span<const float> chunk)>& processChunk) {
  // A zero chunk size must be refused: the loop would erase nothing and never end.
  if (audioBuffer.empty() || chunkSamples == 0) return false;
  while (!audioBuffer.empty()) {
    // With 2500 samples and chunks of 1000, the third call gets 500 samples and 500 zeros.
    if (audioBuffer.size() < chunkSamples) audioBuffer.resize(chunkSamples, 0.0f);
    // The span points into `audioBuffer`, so `processChunk` must not resize it. Erasing comes
    // after the call so that a throw keeps the chunk.
    processChunk(std::span<const float>(audioBuffer.data(), chunkSamples));
    audioBuffer.erase(audioBuffer.begin(), audioBuffer.begin() + static_cast<std::ptrdiff_t>(chunkSamples));
  }
  return true;
}

std::string decodeTokens(std::span<const std::int64_t> ids, const Tokenizer& tokenizer) {
  return tokenizer.decode(ids);
}

bool takesLastChunkAtTrueLength(const platform::Model& encoder) {
  const auto& metadata = encoder.modelDescription().metadata;
  const auto found = metadata.find(std::string(platform::contract::streaming::lastChunkKey));
  // An encoder without the key counts as not supporting it.
  return found != metadata.end() && found->second == platform::contract::streaming::lastChunkAtTrueLength;
}

void notifyPartial(const std::function<void(const std::string&)>& callback,
                   const std::function<std::string()>& transcript, const AppLogger& logger) {
  if (!callback) return;
  try {
    // `transcript()` runs inside the try too, so its failure is logged like the callback's, and it
    // is not called without a callback.
    callback(transcript());
  } catch (const std::exception& error) {
    logger.error(std::string("Partial transcript callback failed: ") + error.what());
  }
}

void installAndLoad(Repo repo, const std::filesystem::path& parentDirectory,
                    const ModelNameSet& requiredFiles, const ProgressHandler& progressHandler,
                    const AppLogger& logger,
                    const std::function<void(const std::filesystem::path& folder)>& loadFolder,
                    std::stop_token stop) {
  const ModelFolderDownload fetch{.repo = repo,
                                  .texts = {.made = "Made {folder} from its public checkpoint"},
                                  .isComplete = {},
                                  .modelsRoot = parentDirectory};
  const std::filesystem::path folder = fetch.folder();
  // The lambda holds `folder` and `loadFolder` by reference and is valid only during this call.
  fetch.load(
      requiredFiles, progressHandler, [&] { loadFolder(folder); }, logger, std::move(stop));
}

}  // namespace rivulet::StreamingAsrUtils
