/*
 * Turns audio into text by running windows through the preprocessor and the encoder, then picking
 * tokens one at a time with the decoder and the projection. `transcribe` takes the mutex once and
 * holds it over all windows, which is what the private steps require. Window results pass from
 * step to step as arguments and return values, and none stay in the object. Token ids are joined
 * across windows before any text is made, so detokenizing sees one continuous stream.
 */
#include "Rivulet/asr/canary/CanaryManager.hpp"

#include <algorithm>
#include <regex>
#include <utility>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/LogitsArgmax.hpp"
#include "Rivulet/asr/ModelOutput.hpp"
#include "Rivulet/asr/TokenStreamMerge.hpp"
#include "Rivulet/asr/canary/CanaryConfig.hpp"
#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/TextTrim.hpp"
#include "Rivulet/ml/MLExtensions.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
namespace features = platform::contract::canary::features;

std::string featureName(std::string_view feature) { return std::string(feature); }

// A model output of at least three dimensions, as the decoder context and hidden states
// are read.
void requireRank3(const MultiArray& array, const char* what, std::int64_t positions, std::int64_t width) {
  // The rank is tested first because the two shape reads after it need those dimensions to exist.
  // Larger dimensions pass, and callers read only the part they asked for.
  if (array.rank() < 3 || array.shape()[1] < positions || array.shape()[2] < width)
    throw ASRError::processingFailed(std::string("Canary ") + what + " has an unexpected shape");
}

}  // namespace

// The set is copied into the first argument, not moved, because the second argument reads
// `models.prompt.ids` and the order in which arguments are evaluated is not fixed.
CanaryManager::CanaryManager(CanaryModels models) : CanaryManager(models, models.prompt.ids) {}

// Another prompt replaces only the ids the decoder starts from; decoding still stops at
// `models_.prompt.endId`.
CanaryManager::CanaryManager(CanaryModels models, std::vector<std::int32_t> prompt)
    : models_(std::move(models)), prompt_(std::move(prompt)) {}

std::unique_ptr<CanaryManager> CanaryManager::load(CanaryPrecision precision,
                                                   const ProgressHandler& progressHandler,
                                                   std::stop_token stop) {
  CanaryModels models = CanaryModels::load(
      CanaryModels::download(precision, false, progressHandler, std::move(stop)), precision);
  return std::make_unique<CanaryManager>(std::move(models));
}

std::string CanaryManager::transcribe(const std::filesystem::path& audioFile) {
  // Reading and resampling finish before the other overload takes the lock, so a slow file does
  // not hold up a running transcription.
  const std::vector<float> samples = AudioConverter().resampleAudioFile(audioFile);
  return transcribe(samples);
}

std::string CanaryManager::transcribe(std::span<const float> audio) {
  platform::MutexLock lock(mutex_);
  const auto total = static_cast<std::int64_t>(audio.size());
  // Audio that fits one window, empty audio included, skips the joining.
  if (total <= CanaryConfig::maxSamples) return detokenize(transcribeWindow(audio));
  const std::int64_t step = CanaryConfig::maxSamples - CanaryConfig::chunkOverlapSamples;
  std::vector<std::int32_t> stream;
  // Windows start 192000 samples apart. For 500000 samples they cover 0 to 240000, 192000 to
  // 432000 and 384000 to 500000, and the loop ends there because 384000 + 240000 passes the total.
  // Another window starts only when the last one stopped short of the end, so it holds more than
  // the 48000 overlap samples.
  for (std::int64_t start = 0;; start += step) {
    const std::int64_t end = std::min(total, start + CanaryConfig::maxSamples);
    // The first join has an empty `stream` and gives the window's tokens unchanged. Later, if
    // `stream` ends in 5 6 7 8 and the window gives 9 5 6 7 8 10, the shared run of four just
    // meets the minimum and only 10 is appended.
    stream = mergeTokenStreams(stream, transcribeWindow(audio.subspan(start, end - start)), 32, 4);
    if (start + CanaryConfig::maxSamples >= total) break;
  }
  return detokenize(stream);
}

std::vector<std::int32_t> CanaryManager::transcribeWindow(std::span<const float> audio) {
  const auto [mel, melLength] = runPreprocessor(audio);
  const Encoded encoded = runEncoder(mel, melLength);
  // The decoder context: the encoder's frames, and a mask of the valid ones (the first
  // always counts).
  const std::int64_t frames = CanaryConfig::encoderFrames, width = CanaryConfig::encoderHidden;
  // The shape must be checked before the copy below, which indexes every frame and hidden value up
  // to these bounds.
  requireRank3(encoded.encoder, "encoder output", frames, width);
  MultiArray context({1, frames, width}, MultiArrayDataType::float32);
  float* out = context.data<float>();
  for (std::int64_t t = 0; t < frames; ++t)
    for (std::int64_t h = 0; h < width; ++h)
      out[t * width + h] = static_cast<float>(encoded.encoder.value({0, t, h}));
  MultiArray mask({1, frames}, MultiArrayDataType::float32);
  // A reported length of 0 still leaves one valid frame, and one above 188 is cut to 188, so the
  // mask is never all zeros.
  const std::int64_t valid = std::clamp<std::int64_t>(encoded.length, 1, frames);
  for (std::int64_t t = 0; t < frames; ++t) mask.setValue(t, t < valid ? 1.0 : 0.0);
  return greedyDecode(context, mask);
}

std::pair<MultiArray, MultiArray> CanaryManager::runPreprocessor(std::span<const float> audio) {
  std::int64_t count = static_cast<std::int64_t>(audio.size());
  // `transcribe` never hands over more than one window, so this limit only guards the copy into
  // the fixed-size signal against another caller.
  if (count > CanaryConfig::maxSamples) {
    logger_.warning("Audio " + std::to_string(count) + " samples > 15 s window; truncating to " +
                    std::to_string(CanaryConfig::maxSamples));
    count = CanaryConfig::maxSamples;
  }
  MultiArray signal({1, CanaryConfig::maxSamples}, MultiArrayDataType::float32);
  // The model input has a fixed length, so a shorter window is padded with zeros: 80000 samples
  // leave 160000 zeros behind them. The real count goes in as a separate input.
  signal.fill(0);
  std::copy_n(audio.begin(), count, signal.data<float>());
  const auto outputs = models_.preprocessor->prediction(platform::DictionaryFeatureProvider(
      {{featureName(features::audioSignal), signal},
       {featureName(features::audioLength), int32Array(static_cast<std::int32_t>(count))}}));
  auto processed = outputs.featureValue(featureName(features::processed));
  auto processedLength = outputs.featureValue(featureName(features::processedLength));
  if (!processed || !processedLength)
    throw ASRError::processingFailed("Canary preprocessor produced no `processed`");
  return {std::move(*processed), std::move(*processedLength)};
}

CanaryManager::Encoded CanaryManager::runEncoder(const MultiArray& mel, const MultiArray& melLength) {
  const auto outputs = models_.encoder->prediction(platform::DictionaryFeatureProvider(
      {{featureName(features::features), mel},
       {featureName(features::featuresLength), int32Array(static_cast<std::int32_t>(melLength.value(0)))}}));
  MultiArray encoder = requiredOutput(outputs, "Canary encoder", features::encoder);
  const auto length = outputs.featureValue(featureName(features::encoderLength));
  // The length output is optional; without it all 188 frames count as valid.
  return {std::move(encoder),
          length ? static_cast<std::int64_t>(length->value(0)) : CanaryConfig::encoderFrames};
}

std::vector<std::int32_t> CanaryManager::greedyDecode(const MultiArray& embeddings,
                                                      const MultiArray& encoderMask) {
  // The length the decoder declares for its token input wins over the constant, since the arrays
  // below must have the shape the model takes.
  std::int64_t bufferLength = CanaryConfig::maxDecoderSteps;
  if (const auto* input = models_.decoder->modelDescription().input(features::inputIds);
      input != nullptr && !input->shape.empty() && input->shape.back() > 0)
    bufferLength = input->shape.back();
  const std::int64_t width = CanaryConfig::encoderHidden;
  MultiArray ids({1, bufferLength}, MultiArrayDataType::int32);
  MultiArray filled({1, bufferLength}, MultiArrayDataType::float32);
  MultiArray hidden({1, width}, MultiArrayDataType::float32);
  ids.fill(0);
  filled.fill(0);
  const auto promptLength = static_cast<std::int64_t>(prompt_.size());
  // Ids and mask are set together, so the mask marks exactly the positions that hold a token. A
  // prompt that fills the buffer leaves the decoding loop no position, and the result is empty.
  for (std::int64_t p = 0; p < std::min(promptLength, bufferLength); ++p) {
    ids.setValue(p, prompt_[static_cast<std::size_t>(p)]);
    filled.setValue(p, 1);
  }
  std::vector<std::int32_t> tokens;
  // Each pass runs the decoder over the whole buffer again, and the state at position p - 1
  // chooses the token for p. With a prompt of 10 ids and a buffer of 128, the first pass reads
  // state 9 and writes position 10, so at most 118 tokens come out.
  for (std::int64_t p = promptLength; p < bufferLength; ++p) {
    const auto decoded = models_.decoder->prediction(platform::DictionaryFeatureProvider({
        {featureName(features::inputIds), ids},
        {featureName(features::decoderMask), filled},
        {featureName(features::encoderEmbeddings), embeddings},
        {featureName(features::encoderMask), encoderMask},
    }));
    const MultiArray states = requiredOutput(decoded, "Canary decoder", features::decoder);
    // Position p - 1 is the last one read, so p positions are enough.
    requireRank3(states, "decoder output", p, width);
    float* h = hidden.data<float>();
    for (std::int64_t i = 0; i < width; ++i) h[i] = static_cast<float>(states.value({0, p - 1, i}));
    const auto projected = models_.projection->prediction(
        platform::DictionaryFeatureProvider({{featureName(features::hidden), hidden}}));
    const auto token = static_cast<std::int32_t>(
        LogitsArgmax::argmax(requiredOutput(projected, "Canary projection", features::logits)));
    // The test comes before the token is stored, so the end id never reaches the result. Without
    // an end id, decoding stops when the buffer is full.
    if (token == models_.prompt.endId) break;
    tokens.push_back(token);
    ids.setValue(p, token);
    filled.setValue(p, 1);
  }
  return tokens;
}

std::vector<std::int32_t> CanaryManager::mergeTokenStreams(const std::vector<std::int32_t>& prefix,
                                                           const std::vector<std::int32_t>& suffix,
                                                           std::size_t windowTokens, std::size_t minMatch) {
  return TokenStreamMerge::merge(prefix, suffix, windowTokens, minMatch);
}

std::string CanaryManager::detokenize(const std::vector<std::int32_t>& ids) const {
  std::string joined;
  // Ids the tokenizer has no piece for add nothing to the text.
  for (const std::int32_t id : ids)
    if (const auto piece = models_.tokenizer->piece(id)) joined += *piece;
  const std::string text = detail::trimSpacesAndTabs(detail::replaceWordBoundary(joined, " "));
  // The pattern allows no bar inside a tag. Trimming runs again after the removal because a
  // leading tag can uncover a space: "<|x|> Hello" becomes " Hello", then "Hello". A tag between
  // two spaced words leaves both spaces.
  static const std::regex kTag(R"(<\|[^|]*\|>)");
  return detail::trimSpacesAndTabs(std::regex_replace(text, kTag, ""));
}

}  // namespace rivulet
