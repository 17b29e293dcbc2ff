// Language detection: one window through the mel and encoder stages, then a single decoder
// step scoring the language tokens.
#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoding.hpp"
#include "Susurra/encoding/AudioEncoding.hpp"
#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/main/Susurra.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"

namespace susurra {

// A missing file is reported before any model is loaded. Otherwise the audio becomes a sample
// array and goes through the array overload, so both entry points share one detection path.
Susurra::LanguageDetection Susurra::detectLanguage(const std::filesystem::path& audioPath) {
  if (!std::filesystem::exists(audioPath)) {
    throw WhisperError::loadAudioFailed("Resource path does not exist " + audioPath.string());
  }
  // The first 30 s of every channel, whatever the object's own channel choice.
  auto buffer = AudioProcessor::loadAudio(audioPath, ChannelMode::sumChannels(), 0, 30.0);
  return detectLanguage(AudioProcessor::convertBufferToArray(buffer, 1024));
}

Susurra::LanguageDetection Susurra::detectLanguage(const std::vector<float>& audioArray) {
  // Comes first so that the checks below look at a loaded decoder and tokenizer.
  loadModelsIfNeeded();
  auto decoder = textDecoder();
  // An English-only model has no choice of language to score, so the call ends here, before any
  // audio is processed.
  if (!decoder->isModelMultilingual()) {
    throw WhisperError::decodingFailed("Language detection not supported for this model");
  }
  auto currentTokenizer = tokenizer();
  if (!currentTokenizer) throw WhisperError::tokenizerUnavailable("Tokenizer is unavailable");

  DecodingOptions options;
  options.verbose = tallow::Logging::shared().isLoggingEnabled();
  options.usePrefillPrompt = true;
  options.detectLanguage = false;

  // The start-of-transcript token is the whole prompt: Whisper places the language token straight
  // after it, so the next prediction is the language.
  auto inputs = decoder->prepareDecoderInputs({currentTokenizer->specialTokens().startOfTranscriptToken});
  // The encoder gets one window whatever the input length. With the default 480000 samples, which
  // is 30 s at 16 kHz, a 10 s array of 160000 samples is filled up by 320000.
  auto samples = audioProcessor()->padOrTrim(audioArray, 0, windowSamples());
  if (!samples) throw WhisperError::transcriptionFailed("Audio samples are nil");
  auto mel = featureExtractor()->logMelSpectrogram(*samples);
  if (!mel) throw WhisperError::transcriptionFailed("Mel output is nil");
  auto encoded = audioEncoder()->encodeFeatures(*mel);
  if (!encoded) throw WhisperError::transcriptionFailed("Encoder output is nil");

  GreedyTokenSampler sampler(platform::Float16::fromFloat(0.0f), currentTokenizer->specialTokens().endToken,
                             options);
  // Just the decoder step is wrapped; the errors thrown above keep their own kind and message.
  try {
    auto result =
        decoder->detectLanguage(*encoded, inputs, sampler, options, platform::Float16::fromFloat(0.0f));
    return {result.language, result.languageProbs};
  } catch (...) {
    // The decoder's own failure is not the caller's concern: detection simply failed.
    throw WhisperError::decodingFailed("Language detection failed");
  }
}

}  // namespace susurra
