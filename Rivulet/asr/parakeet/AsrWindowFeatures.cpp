/*
 * Moves arrays in and out of the named feature sets that the models exchange. Raw samples become
 * the preprocessor's input, and that input is kept by the caller because the encoder may need
 * features which the preprocessor did not pass on. Lookups by name either give an array or throw a
 * processing error, so callers never handle a missing value themselves. The sample array comes
 * from a shared cache, and giving it back is left to the caller.
 */
#include "Rivulet/asr/parakeet/AsrWindowFeatures.hpp"

#include <algorithm>
#include <cstring>
#include <set>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/ml/MLArrayCache.hpp"
#include "Rivulet/models/ParakeetFeatureNames.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// Joins names for the error text in prepareEncoderInput; the set's order makes the message the
// same for the same features.
std::string sortedNames(const std::set<std::string>& names) {
  std::string joined;
  for (const auto& name : names) {  // std::set iterates in ascending order
    if (!joined.empty()) joined += ", ";
    joined += name;
  }
  return joined;
}

}  // namespace

platform::DictionaryFeatureProvider AsrWindowFeatures::preparePreprocessorInput(
    std::span<const float> audio, std::optional<std::int64_t> actualLength) {
  const auto count = static_cast<std::int64_t>(audio.size());
  MultiArray samples = sharedMLArrayCache().getArray({1, count}, MultiArrayDataType::float32);
  // A single block copy is right only when the elements lie side by side; an array with gaps
  // between its rows or elements has to be filled by its strides.
  if (samples.isContiguous()) {
    std::memcpy(samples.data<float>(), audio.data(), audio.size() * sizeof(float));
  } else {
    // The cast only satisfies the array's constructor: the view is the source of the copy and is
    // not written to.
    const MultiArray view(const_cast<float*>(audio.data()), {1, count}, MultiArrayDataType::float32,
                          {count, 1});
    platform::copyElements(view, samples);
  }
  // For padded audio the two differ: 2000 samples padded to 2560 give a [1, 2560] array with a
  // length of 2000. Without an actual length, all samples count as real.
  const MultiArray length = createScalarArray(actualLength.value_or(count), {1}, MultiArrayDataType::int32);
  return platform::DictionaryFeatureProvider(
      {{ParakeetFeatureNames::audioSignal, samples}, {ParakeetFeatureNames::audioLength, length}});
}

MultiArray AsrWindowFeatures::createScalarArray(std::int64_t value, const std::vector<std::int64_t>& shape,
                                                MultiArrayDataType dataType) {
  MultiArray array(shape, dataType);
  // Only element 0 is written. The value passes through double, which is exact for integers up to
  // 2^53.
  array.setValue(0, static_cast<double>(value));
  return array;
}

platform::DictionaryFeatureProvider AsrWindowFeatures::prepareEncoderInput(
    const platform::Model& encoder, const platform::DictionaryFeatureProvider& preprocessorOutput,
    const platform::FeatureProvider& originalInput) {
  const auto& inputs = encoder.modelDescription().inputs;
  const bool complete = std::all_of(inputs.begin(), inputs.end(), [&](const auto& feature) {
    return preprocessorOutput.featureValue(feature.name).has_value();
  });
  // The output is handed on as it is, so it may hold more features than the encoder declares; the
  // dictionary built below holds exactly the declared ones.
  if (complete) return preprocessorOutput;
  platform::FeatureDictionary features;
  for (const auto& feature : inputs) {
    // The preprocessor's output is asked first, so it wins when both providers have a feature of
    // the same name.
    std::optional<MultiArray> value = preprocessorOutput.featureValue(feature.name);
    if (!value) value = originalInput.featureValue(feature.name);
    if (!value) {
      throw ASRError::processingFailed(
          "Missing required encoder input: " + feature.name +
          ". Available inputs: " + sortedNames(preprocessorOutput.featureNames()) +
          ", fallback inputs: " + sortedNames(originalInput.featureNames()));
    }
    features.emplace(feature.name, *value);
  }
  return platform::DictionaryFeatureProvider(std::move(features));
}

MultiArray AsrWindowFeatures::extractFeatureValue(const platform::FeatureProvider& provider,
                                                  const std::string& key, const std::string& errorMessage) {
  std::optional<MultiArray> value = provider.featureValue(key);
  if (!value) throw ASRError::processingFailed(errorMessage);
  return *value;
}

platform::DictionaryFeatureProvider AsrWindowFeatures::createFeatureProvider(
    const std::vector<std::pair<std::string, platform::MultiArray>>& features) {
  platform::FeatureDictionary dictionary;
  // Assigning, where emplace would keep the first entry, is what lets a later duplicate win.
  for (const auto& [name, array] : features) dictionary.insert_or_assign(name, array);
  return platform::DictionaryFeatureProvider(std::move(dictionary));
}

}  // namespace rivulet
