/*
 * Runs a prediction, then copies each output that has a backing into the caller's array and
 * substitutes that array in the result. Outputs that cannot be written there keep the model's own
 * array.
 */
#include "Rivulet/ml/OutputBackings.hpp"

namespace rivulet::detail {
namespace {

// `array` seen with `shape` when it is dense and holds the same number of elements.
bool reshapeInto(const platform::MultiArray& source, platform::MultiArray& backing) {
  if (source.count() != backing.count()) return false;
  if (source.shape() == backing.shape()) {
    platform::copyElements(source, backing);
    return true;
  }
  // Reinterpreting a padded source under another shape would read padding as data, so it is
  // refused.
  if (!source.isContiguous()) return false;
  // For example, a dense [1, 32] output is seen as [4, 8] to fill a [4, 8] backing.
  const platform::MultiArray view = source.viewAt(source.dataPointer(), backing.shape(),
                                                  platform::MultiArray::denseStrides(backing.shape()));
  platform::copyElements(view, backing);
  return true;
}

}  // namespace

platform::DictionaryFeatureProvider predict(platform::Model& model, const platform::FeatureProvider& input,
                                            const PredictionOptions& options) {
  platform::DictionaryFeatureProvider output = model.prediction(input);
  if (options.outputBackings.empty()) return output;
  platform::FeatureDictionary features = output.dictionary();
  for (auto& [name, backing] : options.outputBackings) {
    const auto found = features.find(name);
    if (found == features.end()) continue;
    platform::MultiArray destination = backing;
    // The output already lives in the backing, so there is nothing to copy.
    if (found->second.isSameStorage(destination)) continue;
    if (reshapeInto(found->second, destination)) found->second = destination;
  }
  return platform::DictionaryFeatureProvider(std::move(features));
}

}  // namespace rivulet::detail
