#include "Rivulet/asr/streaming/StreamingAsrUtils.hpp"

#include "Rivulet/hub/CheckpointInstaller.hpp"
#include "Rivulet/hub/ModelCache.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::StreamingAsrUtils {

void appendAudio(const platform::PcmBuffer& buffer, const AudioConverter& converter,
                 std::vector<float>& audioBuffer) {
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
  if (audioBuffer.empty() || chunkSamples == 0) return false;
  while (!audioBuffer.empty()) {
    if (audioBuffer.size() < chunkSamples) audioBuffer.resize(chunkSamples, 0.0f);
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
  return found != metadata.end() && found->second == platform::contract::streaming::lastChunkAtTrueLength;
}

void notifyPartial(const std::function<void(const std::string&)>& callback,
                   const std::function<std::string()>& transcript, const AppLogger& logger) {
  if (!callback) return;
  try {
    callback(transcript());
  } catch (const std::exception& error) {
    logger.error(std::string("Partial transcript callback failed: ") + error.what());
  }
}

void installAndLoad(Repo repo, const std::filesystem::path& parentDirectory,
                    const ModelNameSet& requiredFiles, const ProgressHandler& progressHandler,
                    const AppLogger& logger,
                    const std::function<void(const std::filesystem::path& folder)>& loadFolder) {
  const std::filesystem::path folder = parentDirectory / repo.folderName();
  if (!ModelCache::incompleteFiles(folder, requiredFiles).empty() &&
      CheckpointInstaller::install(repo, parentDirectory, DownloadConfig::defaults(), progressHandler))
    logger.info("Made " + folder.string() + " from its public checkpoint");
  ModelHub::loadWithRecovery(repo, parentDirectory, requiredFiles, std::nullopt, DownloadConfig::defaults(),
                             progressHandler, [&] { loadFolder(folder); });
}

}  // namespace rivulet::StreamingAsrUtils
