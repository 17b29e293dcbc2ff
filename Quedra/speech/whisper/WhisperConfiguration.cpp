/*
 * Builds the settings for the Whisper recognizer: one set for decoding a recording, which depends
 * only on the language, and one for loading a model from folders already on disk.
 */
#include "Quedra/speech/whisper/WhisperConfiguration.hpp"

#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/SusurraConfig.hpp"
#include "Susurra/models/Constants.hpp"

namespace quedra {

susurra::DecodingOptions WhisperConfiguration::decodingOptions(const std::string& language) {
  susurra::DecodingOptions options;
  options.verbose = false;
  options.task = susurra::DecodingTask::transcribe;
  // An empty language stays unset and turns on detection below; "de" would be set and turn
  // detection off. The two lines must agree.
  if (!language.empty()) options.language = language;
  options.temperature = 0.0f;
  options.temperatureIncrementOnFallback = 0.2f;
  // Decoding starts at temperature 0.0 and may be retried up to five times, 0.2 higher each time:
  // 0.2, 0.4, 0.6, 0.8, 1.0.
  options.temperatureFallbackCount = 5;
  options.sampleLength = susurra::Constants::maxTokenContext;
  options.topK = 5;
  options.usePrefillPrompt = true;
  options.detectLanguage = language.empty();
  options.skipSpecialTokens = true;
  options.withoutTimestamps = false;
  options.wordTimestamps = false;
  options.clipTimestamps = {};
  options.windowClipTime = 1.0f;
  options.suppressBlank = false;
  options.suppressTokens = {};
  options.compressionRatioThreshold = 2.4f;
  options.logProbThreshold = -1.0f;
  options.firstTokenLogProbThreshold = -1.5f;
  options.noSpeechThreshold = 0.6f;
  options.concurrentWorkerCount = 16;
  options.chunkingStrategy = std::nullopt;
  return options;
}

susurra::SusurraConfig WhisperConfiguration::loadConfig(const std::filesystem::path& modelFolder,
                                                        const std::filesystem::path& tokenizerFolder) {
  susurra::SusurraConfig config;
  config.modelFolder = modelFolder.string();
  config.tokenizerFolder = tokenizerFolder;
  config.verbose = false;
  config.logLevel = tallow::Logging::LogLevel::info;
  config.prewarm = true;
  config.load = true;
  // Loading must not fetch anything, so both folders have to be filled beforehand.
  config.download = false;
  config.useBackgroundDownloadSession = false;
  return config;
}

}  // namespace quedra
