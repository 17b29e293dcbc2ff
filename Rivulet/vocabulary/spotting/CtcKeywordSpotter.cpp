/*
 * Runs audio through two models, first to mel features and then to per-frame class scores, and
 * searches the resulting log-probability table for each vocabulary term. Audio of one window or
 * less goes straight to computeWithStagedModels(); longer audio is cut into windows that take the
 * same path and are merged into one table. Both searches, from audio and from a ready table, end
 * in spotKeywordsFromLogProbs(), which filters terms, sets thresholds and turns frames into
 * seconds. The blank id given at construction serves both the merge and the search.
 */
#include "Rivulet/vocabulary/spotting/CtcKeywordSpotter.hpp"

#include <algorithm>
#include <string>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/ml/MLExtensions.hpp"
#include "Rivulet/vocabulary/ContextBiasingConstants.hpp"
#include "Rivulet/vocabulary/spotting/CtcDPAlgorithm.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Unicode.hpp"

namespace rivulet {
namespace {

using CtcLogProbWindows::kSampleRate;
using CtcLogProbWindows::kWindowSamples;
namespace features = platform::contract::ctc::features;

// Gives "[1, 2, 3]" for those three sizes and "[]" for an empty shape.
std::string shapeText(const std::vector<std::int64_t>& shape) {
  std::string text = "[";
  for (std::size_t i = 0; i < shape.size(); ++i) text += (i ? ", " : "") + std::to_string(shape[i]);
  return text + "]";
}

// The model's "audio" input: [1, 240000] when declared with two dimensions, float16 when so
// declared; the real samples first, zeros after.
platform::MultiArray audioArray(const platform::Model& mel, std::span<const float> samples) {
  // An input the model does not describe is built as one-dimensional float32.
  const platform::FeatureDescription* declared = mel.modelDescription().input(features::audio);
  const bool twoDimensions = declared && declared->shape.size() == 2;
  const bool half = declared && declared->type == platform::MultiArrayDataType::float16;
  std::vector<std::int64_t> shape = twoDimensions ? std::vector<std::int64_t>{1, kWindowSamples}
                                                  : std::vector<std::int64_t>{kWindowSamples};
  // Filled as float32 whatever the model takes, because the samples are copied in as floats; a
  // float16 model gets a converted copy at the end. The zero fill has to come before the copy. The
  // samples must not exceed kWindowSamples or the copy would overrun the array; the caller clips
  // them.
  platform::MultiArray array(std::move(shape), platform::MultiArrayDataType::float32);
  array.fill(0);
  std::copy(samples.begin(), samples.end(), array.data<float>());
  return half ? array.copy(platform::MultiArrayDataType::float16) : array;
}

// The frames of a rank-3 [1, T, V] or rank-4 [1, V, 1, T] CTC output, log-softmaxed.
CtcLogProbs logProbsOf(const platform::MultiArray& output) {
  const auto& shape = output.shape();
  if (shape.size() != 3 && shape.size() != 4)
    throw ASRError::processingFailed("Unexpected CTC output rank: " + shapeText(shape));
  const bool rank3 = shape.size() == 3;
  const std::int64_t frames = rank3 ? shape[1] : shape[3];
  const std::int64_t classes = rank3 ? shape[2] : shape[1];
  // An empty table is passed on as "nothing found" rather than as an error; the spotting methods
  // test for it.
  if (frames < 1 || classes < 1) return {};
  // The float32 copy lets the data be read through a float pointer whatever type the model
  // answered with. Strides are taken from this copy, not from the output, as the two may be laid
  // out differently, and they let one loop serve both axis orders.
  const platform::MultiArray values = output.copy(platform::MultiArrayDataType::float32);
  const float* data = values.data<float>();
  const auto& strides = values.strides();
  const std::int64_t frameStride = rank3 ? strides[1] : strides[3];
  const std::int64_t classStride = rank3 ? strides[2] : strides[1];
  CtcLogProbs table;
  table.reserve(static_cast<std::size_t>(frames));
  std::vector<float> row(static_cast<std::size_t>(classes));
  for (std::int64_t t = 0; t < frames; ++t) {
    for (std::int64_t v = 0; v < classes; ++v)
      row[static_cast<std::size_t>(v)] = data[t * frameStride + v * classStride];
    table.push_back(CtcLogProbWindows::logSoftmax(row));
  }
  return table;
}

}  // namespace

// The blank id is not checked against the class count here; outside that range the search treats
// blanks as free.
CtcKeywordSpotter::CtcKeywordSpotter(std::shared_ptr<const CtcModels> models, std::int64_t blankId)
    : models_(std::move(models)), blankId_(blankId) {}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeWithStagedModels(
    std::span<const float> samples) const {
  // Samples past one window are dropped here, so longer audio has to come through
  // computeLogProbsChunked().
  const auto real = static_cast<std::int64_t>(std::min<std::size_t>(samples.size(), kWindowSamples));
  const std::span<const float> used = samples.first(static_cast<std::size_t>(real));

  platform::FeatureDictionary melInput;
  melInput.emplace(std::string(features::audio), audioArray(*models_->melSpectrogram, used));
  // The model is told the real sample count, since the array is always full length and cannot show
  // where the padding begins.
  melInput.emplace(std::string(features::audioLength), int32Array(static_cast<std::int32_t>(real)));
  const platform::DictionaryFeatureProvider melOutput =
      models_->melSpectrogram->prediction(platform::DictionaryFeatureProvider(std::move(melInput)));
  const std::optional<platform::MultiArray> mel = melOutput.featureValue(std::string(features::mel));
  if (!mel) throw ASRError::processingFailed("Missing melspectrogram_features from CTC MelSpectrogram model");

  // The frame count comes from the model's length output or, failing that, from the last axis of
  // the mel. A rank-4 mel overrules both with its third axis: [1, 1, 300, 80] gives 300, where the
  // last axis would have given 80.
  std::optional<std::int64_t> melLength;
  if (const auto length = melOutput.featureValue(std::string(features::melLength));
      length && length->count() > 0) {
    melLength = static_cast<std::int64_t>(length->value(0));
  } else if (!mel->shape().empty()) {
    melLength = mel->shape().back();
  }
  if (mel->rank() == 4) melLength = mel->shape()[2];
  if (!melLength || *melLength < 1)
    throw ASRError::processingFailed("Invalid mel_length for CTC encoder input");

  platform::FeatureDictionary encoderInput;
  encoderInput.emplace(std::string(features::mel), *mel);
  encoderInput.emplace(std::string(features::melLength), int32Array(static_cast<std::int32_t>(*melLength)));
  // Some exported encoders take a constant scale input; it is given only to those.
  if (models_->encoder->modelDescription().input(features::scale)) {
    platform::MultiArray scale({1, 1, 1, 1}, platform::MultiArrayDataType::float16);
    scale.setValue(0, 1.0);
    encoderInput.emplace(std::string(features::scale), std::move(scale));
  }
  const platform::DictionaryFeatureProvider encoderOutput =
      models_->encoder->prediction(platform::DictionaryFeatureProvider(std::move(encoderInput)));
  // The raw output is preferred when the encoder gives both; either one goes through the same
  // log-softmax in logProbsOf().
  std::optional<platform::MultiArray> head = encoderOutput.featureValue(std::string(features::rawLogits));
  if (!head) head = encoderOutput.featureValue(std::string(features::logProbs));
  if (!head)
    throw ASRError::processingFailed(
        "Missing CTC head output from encoder model (expected ctc_head_raw_output or ctc_head_output)");

  CtcLogProbResult result;
  // The encoder ran on the padded window, so the table is cut to the real samples first; the frame
  // count and duration below depend on the trimmed size.
  result.logProbs = CtcLogProbWindows::trimLogProbs(logProbsOf(*head), real);
  result.totalFrames = static_cast<std::int64_t>(result.logProbs.size());
  // Seconds per kept frame: 160000 samples over 125 frames are 1280 samples a frame, or 0.08 s at
  // 16 kHz. A table without frames gives 0 instead of a division by zero.
  result.frameDuration = result.totalFrames > 0
                             ? static_cast<double>(real) / static_cast<double>(result.totalFrames) /
                                   static_cast<double>(kSampleRate)
                             : 0.0;
  result.audioSamplesUsed = real;
  return result;
}

CtcKeywordSpotter::CtcLogProbResult CtcKeywordSpotter::computeLogProbsChunked(
    std::span<const float> samples) const {
  const auto count = static_cast<std::int64_t>(samples.size());
  const auto ranges = CtcLogProbWindows::windowRanges(count);
  std::vector<CtcLogProbResult> windows;
  windows.reserve(ranges.size());
  // Tables are added in range order, so window i belongs to ranges[i] when both are handed to the
  // merge.
  for (const auto& [start, end] : ranges)
    windows.push_back(computeWithStagedModels(
        samples.subspan(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
  return CtcLogProbWindows::mergeWindows(windows, ranges, count, blankId_);
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywordsWithLogProbs(
    std::span<const float> samples, const CustomVocabularyContext& vocabulary,
    std::optional<float> minScore) const {
  if (samples.empty()) return {};
  // Audio of exactly one full window still takes the single pass.
  CtcLogProbResult computed = static_cast<std::int64_t>(samples.size()) > kWindowSamples
                                  ? computeLogProbsChunked(samples)
                                  : computeWithStagedModels(samples);
  if (computed.logProbs.empty()) return {};
  SpotKeywordsResult result;
  result.detections =
      spotKeywordsFromLogProbs(computed.logProbs, computed.frameDuration, vocabulary, minScore);
  // The detections and the count are taken before the table is moved into the result; after the
  // move computed.logProbs no longer holds a dependable value.
  result.totalFrames = static_cast<std::int64_t>(computed.logProbs.size());
  result.frameDuration = computed.frameDuration;
  result.logProbs = std::move(computed.logProbs);
  return result;
}

CtcKeywordSpotter::SpotKeywordsResult CtcKeywordSpotter::spotKeywords(
    const CtcLogProbs& logProbs, double frameDuration, const CustomVocabularyContext& vocabulary,
    std::optional<float> minScore) const {
  if (logProbs.empty()) return {};
  // The caller's table is copied into the result. When the detections alone are needed,
  // spotKeywordsFromLogProbs() avoids that copy.
  return {spotKeywordsFromLogProbs(logProbs, frameDuration, vocabulary, minScore), logProbs, frameDuration,
          static_cast<std::int64_t>(logProbs.size())};
}

std::vector<KeywordDetection> CtcKeywordSpotter::spotKeywordsFromLogProbs(
    const CtcLogProbs& logProbs, double frameDuration, const CustomVocabularyContext& vocabulary,
    std::optional<float> minScore) const {
  std::vector<KeywordDetection> detections;
  if (logProbs.empty()) return detections;
  const auto totalFrames = static_cast<std::int64_t>(logProbs.size());
  for (const CustomVocabularyTerm& term : vocabulary.terms) {
    // Length is counted in characters as a reader sees them, so an e followed by a combining
    // accent counts as one.
    const auto characters = static_cast<std::int64_t>(platform::unicode::graphemeClusters(term.text).size());
    if (characters < vocabulary.minTermLength) continue;
    const std::vector<std::int64_t>& tokens = term.scoringTokens();
    // A term without token ids yields no detection and no error, so ids have to be filled in
    // beforehand.
    if (tokens.empty()) continue;
    const auto n = static_cast<std::int64_t>(tokens.size());
    // A given minimum is relaxed by 1 for each token beyond the third: with -3, a term of 3 tokens
    // must reach -3 and one of 5 tokens only -5. Wildcards count in n here, though not in the
    // score's divisor. The default is used as it stands, whatever the term's length.
    const float threshold = minScore ? *minScore - static_cast<float>(std::max<std::int64_t>(0, n - 3))
                                     : ContextBiasingConstants::defaultMinSpotterScore;
    // Merging is on, so overlapping hits of one term become one detection. Terms are searched
    // separately, so detections of different terms may overlap.
    for (const auto& occurrence :
         CtcDPAlgorithm::ctcWordSpotMultiple(logProbs, tokens, threshold, true, blankId_)) {
      // endFrame is exclusive, so the end time is the far edge of the last matched frame: frames
      // [10, 15) at 0.08 s run from 0.8 s to 1.2 s.
      KeywordDetection detection{term, occurrence.score,
                                 static_cast<double>(occurrence.startFrame) * frameDuration,
                                 static_cast<double>(occurrence.endFrame) * frameDuration};
      detection.startFrame = occurrence.startFrame;
      detection.endFrame = occurrence.endFrame;
      detection.totalFrames = totalFrames;
      detections.push_back(std::move(detection));
    }
  }
  return detections;
}

ConstrainedSpot CtcKeywordSpotter::wordSpotConstrained(const CtcLogProbs& logProbs,
                                                       const std::vector<std::int64_t>& tokens,
                                                       std::int64_t searchStartFrame,
                                                       std::int64_t searchEndFrame) const {
  // No threshold applies here: the best fit comes back however poor, so the caller has to judge
  // the score. Minus infinity means there were no tokens or the clamped range held fewer frames
  // than tokens.
  const auto best =
      CtcDPAlgorithm::ctcWordSpotConstrained(logProbs, tokens, searchStartFrame, searchEndFrame, blankId_);
  return {best.score, best.startFrame, best.endFrame};
}

}  // namespace rivulet
