/*
 * Runs one window of audio through feature extraction, the encoder and the decoder's language
 * detection, using the parts the stages hold. openingSamples() gives the start of a file in the
 * form detect() takes, and detect() fits the array it gets to one window. Each stage feeds the
 * next, and one that yields nothing ends the call with an error naming what is missing.
 */
#include "Susurra/main/LanguageDetector.hpp"

#include "Susurra/audio/AudioProcessor.hpp"
#include "Susurra/core/WhisperError.hpp"
#include "Susurra/decoder/TextDecoding.hpp"
#include "Susurra/encoding/AudioEncoding.hpp"
#include "Susurra/encoding/FeatureExtracting.hpp"
#include "Susurra/main/ModelLoader.hpp"
#include "Susurra/main/SusurraStages.hpp"
#include "Susurra/sampling/GreedyTokenSampler.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {

LanguageDetector::LanguageDetector(SusurraStages& stages, ModelLoader& models)
    : stages_(stages), models_(models) {}

std::vector<float> LanguageDetector::openingSamples(const std::filesystem::path& audioPath) {
  if (!std::filesystem::exists(audioPath)) {
    throw WhisperError::loadAudioFailed("Resource path does not exist " + audioPath.string());
  }
  auto buffer = AudioProcessor::loadAudio(audioPath, ChannelMode::sumChannels(), 0, 30.0);
  return AudioProcessor::convertBufferToArray(buffer, 1024);
}

LanguageDetector::LanguageDetection LanguageDetector::detect(const std::vector<float>& audioArray) {
  // Loading comes first because the multilingual check and the tokenizer lookup below depend on
  // loaded models. Both checks precede the audio work, so an unsuitable model fails early.
  models_.loadIfNeeded();
  auto decoder = stages_.textDecoder();
  if (!decoder->isModelMultilingual()) {
    throw WhisperError::decodingFailed("Language detection not supported for this model");
  }
  auto currentTokenizer = stages_.tokenizer();
  if (!currentTokenizer) throw WhisperError::tokenizerUnavailable("Tokenizer is unavailable");

  DecodingOptions options;
  options.verbose = tallow::Logging::shared().isLoggingEnabled();
  options.usePrefillPrompt = true;
  options.detectLanguage = false;

  // The prompt is the start-of-transcript token alone; in Whisper's token order the language token
  // comes right after it, so the next step scores languages.
  auto inputs = decoder->prepareDecoderInputs({currentTokenizer->specialTokens().startOfTranscriptToken});
  auto samples = stages_.audioProcessor()->padOrTrim(audioArray, 0, stages_.windowSamples());
  if (!samples) throw WhisperError::transcriptionFailed("Audio samples are nil");
  auto mel = stages_.featureExtractor()->logMelSpectrogram(*samples);
  if (!mel) throw WhisperError::transcriptionFailed("Mel output is nil");
  auto encoded = stages_.audioEncoder()->encodeFeatures(*mel);
  if (!encoded) throw WhisperError::transcriptionFailed("Encoder output is nil");

  GreedyTokenSampler sampler(platform::Float16::fromFloat(0.0f), currentTokenizer->specialTokens().endToken,
                             options);
  // Just the decoder call is inside the try: errors from the earlier stages keep their own kind
  // and message.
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
