/*
 * Turns one piece of text into samples by running four models in a fixed order: duration
 * predictor, text encoder, vector estimator and vocoder. The speed-scaled duration sets how much
 * noise is sampled, the estimator refines that noise step by step, and the vocoder turns the
 * result into audio that is cut back to the same duration. Arrays have a batch size of one
 * throughout. Each model is fetched from the shared store just before its stage, so an unload
 * between stages surfaces as an error from the store.
 */
#include "Rivulet/tts/supertonic/Supertonic3Synthesizer.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Rivulet/tts/supertonic/Supertonic3Error.hpp"
#include "Rivulet/tts/supertonic/Supertonic3ModelStore.hpp"
#include "Rivulet/tts/supertonic/Supertonic3MultiArray.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {
namespace {

using platform::FeatureDictionary;
using platform::MultiArray;
using Shape = std::vector<std::int64_t>;
namespace feature = platform::contract::supertonic::features;

std::string name(std::string_view value) { return std::string(value); }

// Serves both as the lowest speed used as a divisor and as the shortest duration in seconds.
constexpr float kMinimumDuration = 0.05F;

// Names the failing stage in the error, whatever the model threw. The inputs are taken by value
// because the provider takes them over.
platform::DictionaryFeatureProvider predict(const std::string& stage, platform::Model& model,
                                            FeatureDictionary inputs) {
  try {
    return model.prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
  } catch (const std::exception& error) {
    throw Supertonic3Error::inferenceFailed(stage, error.what());
  }
}

MultiArray output(const platform::DictionaryFeatureProvider& outputs, const std::string& stage,
                  const std::string& name) {
  std::optional<MultiArray> value = outputs.featureValue(name);
  if (!value) throw Supertonic3Error::inferenceFailed(stage, "missing '" + name + "' output");
  return *value;
}

// The stage wrappers re-word the constructors' errors as the synthesizer reports them.
template <class T, class Make>
MultiArray tensor(const std::vector<T>& values, const Shape& shape, Make make) {
  try {
    return make(values, shape);
  } catch (const Supertonic3Error& error) {
    throw Supertonic3Error::invalidTensorShape(
        "tensor", Supertonic3Error::formatShape(shape),
        "len=" + std::to_string(values.size()) + " (" + error.what() + ")");
  }
}

MultiArray makeFloat32(const std::vector<float>& values, const Shape& shape) {
  return tensor(values, shape, Supertonic3MultiArray::makeFloat32);
}

MultiArray makeInt32(const std::vector<std::int32_t>& values, const Shape& shape) {
  return tensor(values, shape, Supertonic3MultiArray::makeInt32);
}

// Gives a model's output the layout the next step expects. An output of {channels, padded} becomes
// {1, channels, padded}, since the count is equal; a different count throws. An array that already
// fits is returned without a conversion.
MultiArray reshape(const MultiArray& array, const Shape& shape) {
  std::int64_t expected = 1;
  for (std::int64_t d : shape) expected *= d;
  if (array.count() != expected)
    throw Supertonic3Error::invalidTensorShape("vector_estimator", Supertonic3Error::formatShape(shape),
                                               "count=" + std::to_string(array.count()));
  if (array.shape() == shape && array.dataType() == platform::MultiArrayDataType::float32 &&
      array.isContiguous())
    return array;
  return makeFloat32(Supertonic3MultiArray::extractFloats(array), shape);
}

// Forces the batch size to one and keeps the other dimensions: {3, 8, 16} becomes {1, 8, 16}. The
// values are not cut, so a style that really holds three batches fails the count check in
// makeFloat32(). Empty or one-dimensional dims give {1}.
Shape styleShape(const std::vector<std::int64_t>& dims) {
  Shape shape{1};
  if (dims.size() > 1) shape.insert(shape.end(), dims.begin() + 1, dims.end());
  return shape;
}

}  // namespace

// An empty rng is replaced by systemUniform here, so infer() can pass rng_ on without a check.
Supertonic3Synthesizer::Supertonic3Synthesizer(std::shared_ptr<Supertonic3ModelStore> store,
                                               Supertonic3UnicodeProcessor processor,
                                               Supertonic3LatentSampler::UniformSource rng)
    : store_(std::move(store)),
      processor_(std::move(processor)),
      rng_(rng ? std::move(rng)
               : Supertonic3LatentSampler::UniformSource(Supertonic3LatentSampler::systemUniform)) {}

// Speed 2 turns 3 s into 1.5 s. A speed that is zero, negative or NaN fails the comparison and
// divides by 0.05 instead.
std::vector<float> Supertonic3Synthesizer::scaleDurations(std::vector<float> durations, float speed) {
  const float divisor = speed > kMinimumDuration ? speed : kMinimumDuration;
  for (float& d : durations) {
    const float scaled = d / divisor;
    // NaN needs its own branch because std::max would return it: comparing NaN with the minimum is
    // false, which keeps the first argument.
    d = std::isnan(scaled) ? kMinimumDuration : std::max(scaled, kMinimumDuration);
  }
  return durations;
}

Supertonic3Synthesizer::Result Supertonic3Synthesizer::infer(const std::string& text,
                                                             const std::string& language,
                                                             const Supertonic3VoiceStyle& style,
                                                             int totalSteps, float speed) const {
  // Zero steps are allowed: the denoising loop then does not run and the sampled noise goes
  // straight to the vocoder.
  if (totalSteps < 0)
    throw Supertonic3Error::inferenceFailed(
        "vector_estimator", "totalSteps must not be negative (" + std::to_string(totalSteps) + ")");
  const Supertonic3UnicodeProcessor::Encoded encoded = processor_.encode({text}, {language});
  const std::int64_t width = static_cast<std::int64_t>(encoded.ids.front().size());
  std::vector<std::int32_t> ids;
  // The encoder yields 64-bit ids but the model input is int32. Clamping pins an id outside the
  // range to its nearest end, where a bare cast could turn it into some other id.
  for (std::int64_t id : encoded.ids.front())
    ids.push_back(static_cast<std::int32_t>(std::clamp<std::int64_t>(
        id, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max())));
  const MultiArray textIds = makeInt32(ids, {1, width});
  const MultiArray textMask = makeFloat32(encoded.mask.front().front(), {1, 1, width});
  const MultiArray styleTtl = makeFloat32(style.ttlValues, styleShape(style.ttlDims));
  const MultiArray styleDp = makeFloat32(style.dpValues, styleShape(style.dpDims));

  // Holding the shared pointer keeps this model alive through its prediction, even if the store is
  // unloaded meanwhile.
  const auto durationModel = store_->durationPredictor();
  const auto durationOutputs = predict("duration_predictor", *durationModel,
                                       {{name(feature::textIds), textIds},
                                        {name(feature::textMask), textMask},
                                        {name(feature::styleDp), styleDp}});
  // Scaling comes before the noise is sampled, so speed affects both the latent length and the
  // final cut.
  const std::vector<float> durations =
      scaleDurations(Supertonic3MultiArray::extractFloats(
                         output(durationOutputs, "duration_predictor", name(feature::duration))),
                     speed);

  const auto encoderModel = store_->textEncoder();
  const auto encoderOutputs = predict("text_encoder", *encoderModel,
                                      {{name(feature::textIds), textIds},
                                       {name(feature::textMask), textMask},
                                       {name(feature::styleTtl), styleTtl}});
  const MultiArray textEmbedding = output(encoderOutputs, "text_encoder", name(feature::textEmbedding));

  // One copy of the configuration serves the whole call, so the sampling and the final cut use the
  // same sample rate.
  const Supertonic3Config config = store_->config();
  Supertonic3LatentSampler::Latent latent =
      Supertonic3LatentSampler::sampleNoisyLatent(durations, config.ae.sampleRate, config.ae.baseChunkSize,
                                                  config.ttl.chunkCompressFactor, config.ttl.latentDim, rng_);
  const std::int64_t channels = latent.channels;
  const std::int64_t length = latent.length;
  const Supertonic3ModelStore::VectorEstimator estimator = store_->vectorEstimator(length);
  const std::int64_t padded = estimator.paddedLength;

  std::vector<float> noise = std::move(latent.noisyLatent);
  std::vector<float> frameMask = std::move(latent.latentMask);
  // Only a bucketed estimator gives a padded length above the real one. The values lie channel
  // after channel, so each row must move to its new offset: from length 130 to 256, channel 1
  // moves from index 130 to 256. Appending zeros at the end would shift the channels into each
  // other.
  if (padded > length) {
    std::vector<float> widened(static_cast<std::size_t>(channels * padded), 0.0F);
    for (std::int64_t c = 0; c < channels; ++c)
      std::copy_n(noise.begin() + c * length, length, widened.begin() + c * padded);
    noise = std::move(widened);
    // The mask is a single row, so zeros at its end are enough; they mark the padding as not part
    // of the latent.
    frameMask.resize(static_cast<std::size_t>(padded), 0.0F);
  }
  MultiArray current = makeFloat32(noise, {1, channels, padded});
  const MultiArray latentMask = makeFloat32(frameMask, {1, 1, padded});
  const MultiArray totalStep = makeFloat32({static_cast<float>(totalSteps)}, {1});
  // Steps are numbered from zero, so with a total of 8 the model sees 0 to 7. Each output is the
  // next step's input, while the text, style and masks stay the same.
  for (int step = 0; step < totalSteps; ++step) {
    const auto outputs = predict("vector_estimator", *estimator.model,
                                 {{name(feature::noisyLatent), current},
                                  {name(feature::textEmbedding), textEmbedding},
                                  {name(feature::styleTtl), styleTtl},
                                  {name(feature::latentMask), latentMask},
                                  {name(feature::textMask), textMask},
                                  {name(feature::currentStep), makeFloat32({static_cast<float>(step)}, {1})},
                                  {name(feature::totalStep), totalStep}});
    current =
        reshape(output(outputs, "vector_estimator", name(feature::denoisedLatent)), {1, channels, padded});
  }

  MultiArray vocoderInput = current;
  // Undoes the padding so the vocoder gets only real frames. Rows are read at multiples of padded
  // and written at multiples of length, the reverse of the widening above.
  if (padded > length) {
    const std::vector<float> values = Supertonic3MultiArray::extractFloats(current);
    std::vector<float> cropped(static_cast<std::size_t>(channels * length));
    for (std::int64_t c = 0; c < channels; ++c)
      std::copy_n(values.begin() + c * padded, length, cropped.begin() + c * length);
    vocoderInput = makeFloat32(cropped, {1, channels, length});
  }
  const auto vocoderModel = store_->vocoder();
  const auto vocoderOutputs = predict("vocoder", *vocoderModel, {{name(feature::latent), vocoderInput}});
  std::vector<float> samples =
      Supertonic3MultiArray::extractFloats(output(vocoderOutputs, "vocoder", name(feature::wav)));

  const float predicted = durations.empty() ? 0.0F : durations.front();
  const float product = predicted * static_cast<float>(config.ae.sampleRate);
  // At 44100 Hz, 1.5 s asks for 66150 samples. A product that is not finite or is below 1 becomes
  // 0, which skips the cut and keeps all the vocoder's samples.
  const auto wanted = std::isfinite(product) && product >= 1 ? static_cast<std::int64_t>(product) : 0;
  // This only shortens; when the vocoder gives fewer samples than wanted, no silence is added.
  if (wanted >= 1 && static_cast<std::size_t>(wanted) < samples.size())
    samples.resize(static_cast<std::size_t>(wanted));
  // The length reported is the length returned, also when the vocoder gave fewer samples.
  const float duration = config.ae.sampleRate > 0
                             ? static_cast<float>(samples.size()) / static_cast<float>(config.ae.sampleRate)
                             : 0.0F;
  // The duration is computed before this line because samples is moved from here.
  return {std::move(samples), duration};
}

}  // namespace rivulet
