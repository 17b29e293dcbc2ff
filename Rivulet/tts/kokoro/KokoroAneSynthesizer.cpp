/*
 * Turns token ids, two style vectors and a speed into audio by running the seven stage models in a
 * fixed order, each fed with outputs of earlier ones. Arrays are converted between stages to the
 * element type the next input is given in. The durations from the second stage become whole frame
 * counts, whose sum is checked against a cap before the later stages run. Models are taken from
 * the store one stage at a time, so it must be loaded beforehand, and a stop request is looked at
 * before the first stage and between stages.
 */
#include "Rivulet/tts/kokoro/KokoroAneSynthesizer.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>

#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/tts/common/DurationRounding.hpp"
#include "Rivulet/tts/kokoro/KokoroAneConstants.hpp"
#include "Rivulet/tts/kokoro/KokoroAneError.hpp"
#include "Rivulet/tts/kokoro/KokoroAneFeatureNames.hpp"
#include "Rivulet/tts/kokoro/KokoroAneModelStore.hpp"
#include "Rivulet/tts/kokoro/KokoroAneStage.hpp"
#include "platform/core/CancellationError.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::KokoroAneSynthesizer {

namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
namespace names = KokoroAneFeatureNames;

constexpr std::size_t styleLength = 128;

// Goes through setValue element by element because the target may be float16, where the bytes of a
// float cannot simply be copied. The shape must hold at least as many elements as there are
// values.
template <typename T>
MultiArray arrayOf(std::vector<std::int64_t> shape, MultiArrayDataType type, std::span<const T> values) {
  MultiArray array(std::move(shape), type);
  for (std::size_t i = 0; i < values.size(); ++i) array.setValue(static_cast<std::int64_t>(i), values[i]);
  return array;
}

MultiArray int32Array(std::vector<std::int64_t> shape, std::span<const std::int32_t> values) {
  MultiArray array(std::move(shape), MultiArrayDataType::int32);
  // A plain byte copy works because source and target are both int32. The shape must match the
  // number of values.
  std::memcpy(array.data<std::int32_t>(), values.data(), values.size_bytes());
  return array;
}

std::vector<float> readFloats(const MultiArray& array) {
  // The copy converts whatever type the model answered in and supplies the contiguous float32
  // block that the pointer range below reads.
  const MultiArray dense = array.copy(MultiArrayDataType::float32);
  const float* values = dense.data<float>();
  return std::vector<float>(values, values + dense.count());
}

// Returns a reference so that run can assign the time of any stage through one expression.
double& timingField(KokoroAneStageTimings& timings, KokoroAneStage stage) {
  switch (stage) {
    case KokoroAneStage::albert:
      return timings.albert;
    case KokoroAneStage::postAlbert:
      return timings.postAlbert;
    case KokoroAneStage::alignment:
      return timings.alignment;
    case KokoroAneStage::prosody:
      return timings.prosody;
    case KokoroAneStage::noise:
      return timings.noise;
    case KokoroAneStage::vocoder:
      return timings.vocoder;
    case KokoroAneStage::tail:
      return timings.tail;
  }
  return timings.tail;
}

// One stage's prediction, its time recorded; a failure names the stage.
platform::DictionaryFeatureProvider run(KokoroAneStage stage, KokoroAneModelStore& store,
                                        platform::FeatureDictionary inputs, KokoroAneStageTimings& timings) {
  // Taken before the clock starts, so waiting for the store's lock is not counted, and a missing
  // model keeps its own error. The shared pointer keeps the model alive through the prediction
  // even if the store is cleaned up meanwhile.
  const std::shared_ptr<platform::Model> model = store.model(stage);
  const auto start = std::chrono::steady_clock::now();
  platform::DictionaryFeatureProvider outputs;
  try {
    outputs = model->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
  } catch (const platform::CancellationError&) {
    throw;
  } catch (const std::exception& error) {
    throw KokoroAneError::predictionFailed(std::string(KokoroAneStages::rawValue(stage)), error.what());
  }
  timingField(timings, stage) =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return outputs;
}

MultiArray output(const platform::DictionaryFeatureProvider& outputs, KokoroAneStage stage,
                  const std::string& name) {
  // Only the presence of the named output is checked; its dimensions are not.
  std::optional<MultiArray> value = outputs.featureValue(name);
  if (!value)
    throw KokoroAneError::unexpectedOutputShape(std::string(KokoroAneStages::rawValue(stage)),
                                                "MLMultiArray for '" + name + "'", "nil");
  return *value;
}

}  // namespace

std::vector<std::int32_t> predictedDurations(std::span<const float> durations) {
  // All values are checked before any is converted: NaN would fail both comparisons below and
  // reach the integer cast, which is undefined for it.
  for (float value : durations)
    if (!std::isfinite(value)) throw KokoroAneError::nonFiniteModelOutput("postAlbert", "duration");
  std::vector<std::int32_t> frames;
  frames.reserve(durations.size());
  for (float value : durations) {
    // Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Each token gets at least
    // one frame: 0.3 and negative values end as 1. The upper limit holds each count within the cap
    // before the cast.
    const double rounded = DurationRounding::halfToEven(static_cast<double>(value));
    if (rounded <= 1)
      frames.push_back(1);
    else if (rounded > KokoroAneConstants::maxAcousticFrames)
      frames.push_back(KokoroAneConstants::maxAcousticFrames);
    else
      frames.push_back(static_cast<std::int32_t>(rounded));
  }
  return frames;
}

KokoroAneSynthesisResult synthesize(std::span<const std::int32_t> inputIds, std::span<const float> styleS,
                                    std::span<const float> styleTimbre, float speed,
                                    KokoroAneModelStore& store, std::stop_token stop) {
  // Both lengths are checked before any stage runs, because the arrays below have a fixed shape of
  // 1 by 128.
  if (styleS.size() != styleLength)
    throw KokoroAneError::invalidVoicePack("style_s must be length 128, got " +
                                           std::to_string(styleS.size()));
  if (styleTimbre.size() != styleLength)
    throw KokoroAneError::invalidVoicePack("style_timbre must be length 128, got " +
                                           std::to_string(styleTimbre.size()));
  detail::throwIfCancelled(stop);

  const auto tokens = static_cast<std::int64_t>(inputIds.size());
  const MultiArray ids = int32Array({1, tokens}, inputIds);
  // The mask is all ones because the ids are passed at their exact length, without padding: five
  // ids give two arrays of shape 1 by 5.
  const std::vector<std::int32_t> ones(inputIds.size(), 1);
  const MultiArray mask = int32Array({1, tokens}, ones);
  const MultiArray styleSHalf = arrayOf({1, 128}, MultiArrayDataType::float16, styleS);
  // The timbre is prepared in two precisions, float32 for the noise stage and float16 for the
  // vocoder.
  const MultiArray timbre32 = arrayOf({1, 128}, MultiArrayDataType::float32, styleTimbre);
  const MultiArray timbreHalf = arrayOf({1, 128}, MultiArrayDataType::float16, styleTimbre);
  const float speedValue[] = {speed};
  // The explicit span lets the template deduce its element type; a bare array would not match the
  // parameter.
  const MultiArray speedHalf = arrayOf({1}, MultiArrayDataType::float16, std::span<const float>(speedValue));

  KokoroAneStageTimings timings;
  using S = KokoroAneStage;

  auto albert = run(S::albert, store, {{names::inputIds, ids}, {names::attentionMask, mask}}, timings);
  const MultiArray bertDur = output(albert, S::albert, names::bertDur).copy(MultiArrayDataType::float16);
  detail::throwIfCancelled(stop);

  auto post = run(S::postAlbert, store,
                  {{names::bertDur, bertDur},
                   {names::inputIds, ids},
                   {names::styleS, styleSHalf},
                   {names::speed, speedHalf},
                   {names::attentionMask, mask}},
                  timings);
  // Read as float32 for the rounding on the CPU, while the other two outputs go on to the
  // alignment stage as float16.
  const std::vector<float> rawDurations = readFloats(output(post, S::postAlbert, names::duration));
  const MultiArray d = output(post, S::postAlbert, names::d).copy(MultiArrayDataType::float16);
  const MultiArray tEn = output(post, S::postAlbert, names::tEn).copy(MultiArrayDataType::float16);
  const std::vector<std::int32_t> durations = predictedDurations(rawDurations);
  // Each token is capped on its own, but the sum is not: two tokens at the cap pass
  // predictedDurations and are refused here. Raw durations 1.2, 2.5 and 0.3 become 1, 2 and 1, so
  // 4 frames. The wide type keeps the sum from overflowing.
  long long frames = 0;
  for (std::int32_t value : durations) frames += value;
  if (frames > KokoroAneConstants::maxAcousticFrames)
    throw KokoroAneError::acousticFramesExceedCap(frames, KokoroAneConstants::maxAcousticFrames);
  detail::throwIfCancelled(stop);

  auto alignment =
      run(S::alignment, store,
          {{names::predDur, int32Array({1, static_cast<std::int64_t>(durations.size())}, durations)},
           {names::d, d},
           {names::tEn, tEn}},
          timings);
  const MultiArray en = output(alignment, S::alignment, names::en).copy(MultiArrayDataType::float16);
  const MultiArray asr = output(alignment, S::alignment, names::asr).copy(MultiArrayDataType::float16);
  detail::throwIfCancelled(stop);

  auto prosody = run(S::prosody, store, {{names::en, en}, {names::styleS, styleSHalf}}, timings);
  // Kept in the model's own type, since the noise stage takes f0 as float32 and the vocoder as
  // float16. Both copies are made from the original, so the float32 one loses nothing to a detour
  // through half precision.
  const MultiArray f0 = output(prosody, S::prosody, names::f0);
  const MultiArray n = output(prosody, S::prosody, names::n);
  detail::throwIfCancelled(stop);

  auto noise =
      run(S::noise, store,
          {{names::f0Curve, f0.copy(MultiArrayDataType::float32)}, {names::styleTimbre, timbre32}}, timings);
  const MultiArray f0Half = f0.copy(MultiArrayDataType::float16);
  const MultiArray nHalf = n.copy(MultiArrayDataType::float16);
  const MultiArray source0 = output(noise, S::noise, names::xSource0).copy(MultiArrayDataType::float16);
  const MultiArray source1 = output(noise, S::noise, names::xSource1).copy(MultiArrayDataType::float16);
  detail::throwIfCancelled(stop);

  auto vocoder = run(S::vocoder, store,
                     {{names::asr, asr},
                      {names::f0Curve, f0Half},
                      {names::nPred, nHalf},
                      {names::xSource0, source0},
                      {names::xSource1, source1},
                      {names::styleTimbre, timbreHalf}},
                     timings);
  const MultiArray xPre = output(vocoder, S::vocoder, names::xPre).copy(MultiArrayDataType::float32);
  detail::throwIfCancelled(stop);

  // No stop check follows the last stage, so a stop that arrives while it runs does not by itself
  // discard the finished audio.
  auto tail = run(S::tail, store, {{names::xPre, xPre}}, timings);
  KokoroAneSynthesisResult result;
  result.samples = readFloats(output(tail, S::tail, names::audio));
  result.sampleRate = KokoroAneConstants::sampleRate;
  result.encoderTokens = static_cast<int>(tokens);
  // The narrowing is harmless because the sum was checked against the cap above.
  result.acousticFrames = static_cast<int>(frames);
  result.timings = timings;
  result.inputIds.assign(inputIds.begin(), inputIds.end());
  // These are the rounded and limited counts given to the alignment stage, so they add up to
  // acousticFrames.
  result.predictedDurations = durations;
  return result;
}

}  // namespace rivulet::KokoroAneSynthesizer
