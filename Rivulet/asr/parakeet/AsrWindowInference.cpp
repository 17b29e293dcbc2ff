/*
 * Runs one window of audio through the installed models and decodes the result into tokens.
 * Control goes from samples to the preprocessor, through a separate encoder if there is one, and
 * then to the decoding, which picks its settings and language hint by model version. Padding is a
 * separate step that the caller performs first, passing the unpadded count along. Nothing is kept
 * between windows here; what carries over lives in the caller's decoder state.
 */
#include "Rivulet/asr/parakeet/AsrWindowInference.hpp"

#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"
#include "Rivulet/asr/parakeet/detail/InstalledAsrModels.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV2.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/ml/MLArrayCache.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;

// Hands the window's sample array back to the shared cache however the window ends.
struct ReturnToCache {
  MultiArray array;
  // Runs during unwinding as well, so a failed prediction or a cancellation does not cost the
  // cache its array.
  ~ReturnToCache() { sharedMLArrayCache().returnArray(std::move(array)); }
};

}  // namespace

AsrWindowInference::AsrWindowInference(const ASRConfig& config, const AsrModelState& models)
    : logger_("ASR"), config_(config), models_(models) {}

std::pair<std::vector<float>, std::int64_t> AsrWindowInference::frameAlignedAudio(
    std::span<const float> samples, bool allowAlignment) {
  std::vector<float> copy(samples.begin(), samples.end());
  const auto count = static_cast<std::int64_t>(samples.size());
  // Without alignment the samples come back unchanged, but still as a copy the caller owns.
  if (!allowAlignment) return {std::move(copy), count};
  const std::int64_t frames = ASRConstants::calculateEncoderFrames(count);
  const std::int64_t aligned = frames * ASRConstants::samplesPerEncoderFrame;
  // At 2 frames for 2000 samples, aligned is 2560 and 560 zeros are added. Samples that already
  // fill their frames need none, and padding that would exceed the model's window is skipped,
  // leaving a partial last frame.
  if (aligned > count && aligned <= ASRConstants::maxModelSamples) {
    copy.resize(static_cast<std::size_t>(aligned), 0.0f);
    return {std::move(copy), aligned};
  }
  return {std::move(copy), count};
}

AsrWindowResult AsrWindowInference::executeMLInferenceWithTimings(
    std::span<const float> audio, std::optional<std::int64_t> originalLength,
    std::optional<std::int64_t> actualAudioFrames, TdtDecoderState& decoderState,
    const TdtWindowOptions& window, std::optional<Language> language, std::stop_token stop) const {
  const platform::DictionaryFeatureProvider input =
      AsrWindowFeatures::preparePreprocessorInput(audio, originalLength);
  // Set up before the first check that can throw, and held until the return: the encoder input may
  // fall back to this same array, so it must not go back to the cache after the preprocessor.
  const ReturnToCache returnSamples{*input.featureValue(ParakeetFeatureNames::audioSignal)};

  // One snapshot serves both the preprocessor and the encoder, so models installed meanwhile
  // cannot mix two sets between these calls.
  const auto models = models_.installed();
  if (!models || !models->models.preprocessor) throw ASRError::notInitialized();
  detail::throwIfCancelled(stop);
  platform::DictionaryFeatureProvider encoderOutput = models->models.preprocessor->prediction(input);
  // Without a separate encoder, the preprocessor's own output is taken as the encoder output and
  // must already hold the encoder's features.
  if (const auto& encoder = models->models.encoder) {
    const platform::DictionaryFeatureProvider encoderInput =
        AsrWindowFeatures::prepareEncoderInput(*encoder, encoderOutput, input);
    // The stop token is not passed to the predictions, so a request made during one takes effect
    // at the next check.
    detail::throwIfCancelled(stop);
    encoderOutput = encoder->prediction(encoderInput);
  }
  const MultiArray frames = AsrWindowFeatures::extractFeatureValue(
      encoderOutput, ParakeetFeatureNames::encoder, "Invalid encoder output");
  const MultiArray length = AsrWindowFeatures::extractFeatureValue(
      encoderOutput, ParakeetFeatureNames::encoderLength, "Invalid encoder output length");
  const auto encoderSequenceLength = static_cast<std::int64_t>(length.value(0));

  // Kept as double so that the division below is fractional: 2000 / 1280 = 1.5625, rounded up to 2
  // frames. Integer division would drop the partly filled last frame.
  const auto realSamples =
      static_cast<double>(originalLength.value_or(static_cast<std::int64_t>(audio.size())));
  const std::int64_t realFrames = actualAudioFrames.value_or(
      static_cast<std::int64_t>(std::ceil(realSamples / ASRConstants::samplesPerEncoderFrame)));
  // A window's raised thread count is for its encoder, the one large call: the decoding
  // steps are small calls, which more threads do not speed up (0.123 against 0.127 ms a step
  // on 7 threads and on 4), and each thread more is one more to wait for at every operator's
  // end when another process takes its core.
  std::optional<platform::ModelCallThreadLimit> steps;
  // Lives until this function returns, so it covers the whole decoding. With no joint model no
  // limit is set, and the decoding call throws notInitialized.
  if (models->models.joint) steps.emplace(platform::threadCountOf(models->models.joint->configuration()));
  TdtHypothesis hypothesis = tdtDecodeWithTimings(frames, encoderSequenceLength, realFrames, audio,
                                                  decoderState, window, language, stop);
  return {std::move(hypothesis), encoderSequenceLength};
}

TdtHypothesis AsrWindowInference::tdtDecodeWithTimings(
    const MultiArray& encoderOutput, std::int64_t encoderSequenceLength, std::int64_t actualAudioFrames,
    std::span<const float>, TdtDecoderState& decoderState, const TdtWindowOptions& window,
    std::optional<Language> language, std::stop_token stop) const {
  // Checks the models itself because it is public and can be called without the encoder step; it
  // needs the decoder and joint but no preprocessor.
  const auto installedModels = models_.installed();
  if (!installedModels || !installedModels->models.decoder || !installedModels->models.joint) {
    throw ASRError::notInitialized();
  }
  const AsrModels& models = installedModels->models;
  // A copy, since the shared configuration is const and other windows may be reading it. The blank
  // id and hidden size follow the loaded version and override whatever the caller configured.
  ASRConfig decoding = config_;
  decoding.tdtConfig.blankId = asr_model_version::blankId(models.version);
  decoding.encoderHiddenSize = asr_model_version::encoderHiddenSize(models.version);

  // Both stay empty for every version but v3, and the decoder then receives no language and a null
  // vocabulary.
  std::optional<Language> hint;
  std::shared_ptr<const Vocabulary> pieces;
  switch (models.version) {
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      if (language) {
        logger_.debug(
            "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is " +
            std::string(asr_model_version::caseName(models.version)) + ".");
      }
      // TdtDecoderV2 is built only to take over the configuration it derives; the decoding itself
      // runs in TdtDecoderV3 for all versions.
      decoding = TdtDecoderV2(decoding).config;
      break;
    case AsrModelVersion::tdtJa:
      if (language) {
        logger_.debug(
            "Ignoring `language` hint for tdtJa: TokenLanguageFilter currently supports Latin/Cyrillic only; "
            "Japanese output is always kept.");
      }
      break;
    case AsrModelVersion::v3:
      hint = language;
      pieces = models_.vocabulary();
      break;
  }
  TdtDecoderV3 decoder(decoding);
  // The vocabulary goes in as a raw pointer; the local shared pointer keeps it alive until the
  // decoding returns.
  return decoder.decodeWithTimings(encoderOutput, encoderSequenceLength, actualAudioFrames, *models.decoder,
                                   *models.joint, decoderState, window, hint, pieces.get(), stop,
                                   models.jointSteps);
}

}  // namespace rivulet
