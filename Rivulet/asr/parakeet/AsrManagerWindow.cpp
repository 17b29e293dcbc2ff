// One window of the recognizer: padding, preprocessor, encoder and decoding.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/detail/AsrManagerInstalled.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV2.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/ml/MLArrayCache.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Joins the names for an error message: {"b", "a"} gives "a, b", and an empty set gives an empty
// string.
std::string sortedNames(const std::set<std::string>& names) {
  std::string joined;
  for (const auto& name : names) {  // std::set iterates in ascending order
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

// Hands the window's sample array back to the shared cache however the window ends.
struct ReturnToCache {
  // Each copy of the guard would hand the same array in once more, so build it in place and don't
  // copy it.
  MultiArray array;
  // The array can be moved out even of a const guard, because constness no longer applies once the
  // destructor runs.
  ~ReturnToCache() { sharedMLArrayCache().returnArray(std::move(array)); }
};

}  // namespace

// Decodes audio that fits one window as both its first and last chunk, then builds the result from
// the hypothesis. `start` comes from the caller, so the reported processing time also covers what
// the caller did after taking it.
ASRResult AsrManager::decodeOneWindow(std::span<const float> samples, TdtDecoderState& decoderState,
                                      std::optional<Language> language, Clock::time_point start,
                                      const std::stop_token& stop) {
  // The length is taken before the buffer grows to the model's size. It reaches the model
  // separately, which is how real audio is told from the zeros added below.
  auto [window, alignedLength] = frameAlignedAudio(samples, true);
  window.resize(ASRConstants::maxModelSamples, 0.0f);
  // With no frame count given, the callee derives one from alignedLength.
  const WindowResult decoded = executeMLInferenceWithTimings(
      window, alignedLength, std::nullopt, decoderState, {.isLastChunk = true}, language, stop);
  // Read before the text and timings are built, so their cost is not part of the figure.
  const double processingTime = std::chrono::duration<double>(Clock::now() - start).count();

  const TdtHypothesis& hypothesis = decoded.hypothesis;
  ASRResult result;
  result.text = convertTokensToText(hypothesis.ySequence);
  result.tokenTimings = createTokenTimings(hypothesis.ySequence, hypothesis.timestamps,
                                           hypothesis.tokenConfidences, hypothesis.tokenDurations);
  // Text of nothing but whitespace counts as empty for the confidence, even when there are tokens.
  const bool isEmpty = platform::unicode::trimWhitespace(result.text).empty();
  result.confidence = calculateConfidence(static_cast<std::int64_t>(hypothesis.ySequence.size()), isEmpty,
                                          hypothesis.tokenConfidences);
  // Uses the caller's sample count, not the padded one: 24000 samples at a rate of 16000 report
  // 1.5 seconds.
  result.duration = static_cast<double>(samples.size()) / static_cast<double>(config_.sampleRate);
  result.processingTime = processingTime;
  return result;
}

// Returns a copy of the audio with the length that counts as real. In every branch that length
// equals the size of the returned vector, so the caller may pad further without losing it.
std::pair<std::vector<float>, std::int64_t> AsrManager::frameAlignedAudio(std::span<const float> samples,
                                                                          bool allowAlignment) {
  std::vector<float> copy(samples.begin(), samples.end());
  const auto count = static_cast<std::int64_t>(samples.size());
  if (!allowAlignment) return {std::move(copy), count};
  const std::int64_t frames = ASRConstants::calculateEncoderFrames(count);
  const std::int64_t aligned = frames * ASRConstants::samplesPerEncoderFrame;
  // Pads only when whole frames need more samples than there are and the result still fits the
  // model. An aligned length equal to the count needs no padding, a smaller one would cut audio
  // off, and one above the model's window could not be fed to it.
  if (aligned > count && aligned <= ASRConstants::maxModelSamples) {
    copy.resize(static_cast<std::size_t>(aligned), 0.0f);
    return {std::move(copy), aligned};
  }
  return {std::move(copy), count};
}

// Runs the models over one padded window. `audio` includes the padding, `originalLength` says how
// much of it is real, and without it the whole span counts as real. The decoder state belongs to
// the caller and is passed through by reference.
AsrManager::WindowResult AsrManager::executeMLInferenceWithTimings(
    std::span<const float> audio, std::optional<std::int64_t> originalLength,
    std::optional<std::int64_t> actualAudioFrames, TdtDecoderState& decoderState,
    const TdtWindowOptions& window, std::optional<Language> language, std::stop_token stop) {
  const platform::DictionaryFeatureProvider input = preparePreprocessorInput(audio, originalLength);
  // Set up as soon as the input exists, so the array goes back even when a missing model, a
  // cancellation or a failed prediction throws below. The dereference holds because
  // preparePreprocessorInput puts "audio_signal" into every provider it returns.
  const ReturnToCache returnSamples{*input.featureValue("audio_signal")};

  const auto models = installed();
  if (!models || !models->models.preprocessor) throw ASRError::notInitialized();
  // prediction() receives no stop token, so a cancellation is noticed between model calls and not
  // during one.
  detail::throwIfCancelled(stop);
  platform::DictionaryFeatureProvider encoderOutput = models->models.preprocessor->prediction(input);
  // Without a separate encoder the preprocessor's output already holds the encoder's features and
  // is used as it is.
  if (const auto& encoder = models->models.encoder) {
    const platform::DictionaryFeatureProvider encoderInput =
        prepareEncoderInput(*encoder, encoderOutput, input);
    detail::throwIfCancelled(stop);
    encoderOutput = encoder->prediction(encoderInput);
  }
  const MultiArray frames = extractFeatureValue(encoderOutput, "encoder", "Invalid encoder output");
  const MultiArray length =
      extractFeatureValue(encoderOutput, "encoder_length", "Invalid encoder output length");
  const auto encoderSequenceLength = static_cast<std::int64_t>(length.value(0));

  const auto realSamples =
      static_cast<double>(originalLength.value_or(static_cast<std::int64_t>(audio.size())));
  // The division is done in double and rounded up, so a partly filled last frame still counts:
  // audio worth 2.5 frames gives 3. A count passed by the caller takes precedence.
  const std::int64_t realFrames = actualAudioFrames.value_or(
      static_cast<std::int64_t>(std::ceil(realSamples / ASRConstants::samplesPerEncoderFrame)));
  TdtHypothesis hypothesis = tdtDecodeWithTimings(frames, encoderSequenceLength, realFrames, audio,
                                                  decoderState, window, language, stop);
  // The encoder's length travels with the hypothesis so that a caller can recognise a window that
  // produced no frames.
  return {std::move(hypothesis), encoderSequenceLength};
}

// Builds the two features the preprocessor reads. The array has the size of the whole padded
// window, while "audio_length" carries the real length when one is given.
platform::DictionaryFeatureProvider AsrManager::preparePreprocessorInput(
    std::span<const float> audio, std::optional<std::int64_t> actualLength) const {
  const auto count = static_cast<std::int64_t>(audio.size());
  MultiArray samples = sharedMLArrayCache().getArray({1, count}, MultiArrayDataType::float32);
  // A plain memcpy is right only when the elements lie next to each other. An array with gaps
  // between its rows or elements has to be filled through its strides.
  if (samples.isContiguous()) {
    std::memcpy(samples.data<float>(), audio.data(), audio.size() * sizeof(float));
  } else {
    // The cast only satisfies the constructor's pointer type: the view is the source of the copy
    // and nothing writes through it. Its strides {count, 1} describe one dense row.
    const MultiArray view(const_cast<float*>(audio.data()), {1, count}, MultiArrayDataType::float32,
                          {count, 1});
    platform::copyElements(view, samples);
  }
  const MultiArray length = createScalarArray(actualLength.value_or(count), {1}, MultiArrayDataType::int32);
  return platform::DictionaryFeatureProvider({{"audio_signal", samples}, {"audio_length", length}});
}

// Sets element 0 and no other, so `shape` should describe a single element. The value passes
// through double, which is exact for integers up to 2^53.
MultiArray AsrManager::createScalarArray(std::int64_t value, const std::vector<std::int64_t>& shape,
                                         MultiArrayDataType dataType) {
  MultiArray array(shape, dataType);
  array.setValue(0, static_cast<double>(value));
  return array;
}

// Gathers what the encoder declares as inputs, preferring the preprocessor's outputs and falling
// back to the preprocessor's own input, for example for a length it did not pass on.
platform::DictionaryFeatureProvider AsrManager::prepareEncoderInput(
    const platform::Model& encoder, const platform::DictionaryFeatureProvider& preprocessorOutput,
    const platform::FeatureProvider& originalInput) {
  const auto& inputs = encoder.modelDescription().inputs;
  const bool complete = std::all_of(inputs.begin(), inputs.end(), [&](const auto& feature) {
    return preprocessorOutput.featureValue(feature.name).has_value();
  });
  // The provider is handed on whole here, including outputs the encoder did not ask for.
  if (complete) return preprocessorOutput;
  platform::FeatureDictionary features;
  for (const auto& feature : inputs) {
    std::optional<MultiArray> value = preprocessorOutput.featureValue(feature.name);
    if (!value) value = originalInput.featureValue(feature.name);
    if (!value) {
      // Both name lists go into the message, so a mismatch between the two models can be read from
      // the error alone.
      throw ASRError::processingFailed(
          "Missing required encoder input: " + feature.name +
          ". Available inputs: " + sortedNames(preprocessorOutput.featureNames()) +
          ", fallback inputs: " + sortedNames(originalInput.featureNames()));
    }
    features.emplace(feature.name, *value);
  }
  return platform::DictionaryFeatureProvider(std::move(features));
}

MultiArray AsrManager::extractFeatureValue(const platform::FeatureProvider& provider, const std::string& key,
                                           const std::string& errorMessage) {
  std::optional<MultiArray> value = provider.featureValue(key);
  if (!value) throw ASRError::processingFailed(errorMessage);
  return *value;
}

// Decodes the encoder's frames into tokens. One decoder class serves all versions; they differ in
// the configuration, the language hint and the vocabulary prepared for it here.
TdtHypothesis AsrManager::tdtDecodeWithTimings(const MultiArray& encoderOutput,
                                               std::int64_t encoderSequenceLength,
                                               std::int64_t actualAudioFrames, std::span<const float>,
                                               TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                               std::optional<Language> language, std::stop_token stop) {
  const auto installedModels = installed();
  if (!installedModels || !installedModels->models.decoder || !installedModels->models.joint) {
    throw ASRError::notInitialized();
  }
  const AsrModels& models = installedModels->models;
  // A copy, so the values that depend on the loaded version never reach the shared config_.
  ASRConfig decoding = config_;
  decoding.tdtConfig.blankId = asr_model_version::blankId(models.version);
  decoding.encoderHiddenSize = asr_model_version::encoderHiddenSize(models.version);

  std::optional<Language> hint;
  // Owns the vocabulary for the length of the decode, which gets only a raw pointer. It stays null
  // for versions other than v3.
  std::shared_ptr<const Vocabulary> pieces;
  switch (models.version) {
    case AsrModelVersion::v2:
    case AsrModelVersion::tdtCtc110m:
      if (language) {
        logger_.debug(
            "Ignoring `language` hint: script filtering requires the v3 joint decoder; loaded model is " +
            std::string(asr_model_version::caseName(models.version)) + ".");
      }
      // Only the configuration adjusted by TdtDecoderV2 is kept; the decoding itself still runs in
      // the TdtDecoderV3 below.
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
      pieces = vocabulary();
      break;
  }
  TdtDecoderV3 decoder(decoding);
  return decoder.decodeWithTimings(encoderOutput, encoderSequenceLength, actualAudioFrames, *models.decoder,
                                   *models.joint, decoderState, window, hint, pieces.get(), stop);
}

}  // namespace rivulet
