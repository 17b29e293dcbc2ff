/*
 * Adapts the Whisper package to the engine interface. Each transcription builds fresh decoding
 * options from the requested language, runs the shared `whisper_` object and joins its results
 * into one trimmed text.
 */
#include "Quedra/speech/WhisperEngine.hpp"

#include "Susurra/main/Susurra.hpp"
#include "Susurra/models/Constants.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {

WhisperEngine::WhisperEngine(std::shared_ptr<susurra::Susurra> whisper) : whisper_(std::move(whisper)) {}

double WhisperEngine::minimumRecordingDuration() const { return 0.25; }

// The options depend only on `language`; the other settings are the same for every recording.
susurra::DecodingOptions WhisperEngine::decodingOptions(const std::string& language) {
  susurra::DecodingOptions options;
  options.verbose = false;
  options.task = susurra::DecodingTask::transcribe;
  if (!language.empty()) options.language = language;
  options.temperature = 0.0f;
  // Five steps of 0.2 from 0.0 end at a temperature of 1.0.
  options.temperatureIncrementOnFallback = 0.2f;
  options.temperatureFallbackCount = 5;
  options.sampleLength = susurra::Constants::maxTokenContext;
  options.topK = 5;
  options.usePrefillPrompt = true;
  // Detection is on exactly when no language was set above: "en" sets the language and turns it
  // off, "" leaves the language unset and turns it on.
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

std::string WhisperEngine::transcribe(const std::filesystem::path& audio, const std::string& language,
                                      std::stop_token stop) {
  const auto results =
      whisper_->transcribe(audio, std::nullopt, decodingOptions(language), {}, std::move(stop));
  std::string joined;
  for (std::size_t i = 0; i < results.size(); ++i) {
    // The space goes between results only; without results the transcript is empty.
    if (i > 0) joined += ' ';
    joined += results[i]->text();
  }
  return std::string(platform::unicode::trimWhitespace(joined));
}

// Null tells the caller that this engine has no live preview, so it must be checked before use.
std::shared_ptr<PreviewStreamer> WhisperEngine::makePreview() { return nullptr; }

}  // namespace quedra
