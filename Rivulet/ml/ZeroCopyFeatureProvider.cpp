/*
 * Serves arrays to models from a name-to-array map, and builds such providers from another
 * provider's output or from paired lists. Chaining looks up one output, files it under the next
 * model's input name and gives nullopt if it is absent.
 */
#include "Rivulet/ml/ZeroCopyFeatureProvider.hpp"

#include <algorithm>

namespace rivulet {

std::set<std::string> ZeroCopyFeatureProvider::featureNames() const {
  std::set<std::string> names;
  for (const auto& [name, value] : features_) names.insert(name);
  return names;
}

std::optional<platform::MultiArray> ZeroCopyFeatureProvider::featureValue(const std::string& name) const {
  const auto found = features_.find(name);
  if (found == features_.end()) return std::nullopt;
  return found->second;
}

std::optional<ZeroCopyFeatureProvider> ZeroCopyFeatureProvider::chain(const platform::FeatureProvider& from,
                                                                      const std::string& outputName,
                                                                      const std::string& inputName) {
  std::optional<platform::MultiArray> value = from.featureValue(outputName);
  if (!value) return std::nullopt;
  return ZeroCopyFeatureProvider({{inputName, *value}});
}

std::optional<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::chain(
    const platform::FeatureProvider& from, const std::string& outputName, const std::string& inputName,
    platform::FeatureDictionary additionalFeatures) {
  std::optional<platform::MultiArray> value = from.featureValue(outputName);
  if (!value) return std::nullopt;
  // A plain insert would keep the additional feature when the names collide. The map was taken by
  // value, so this changes only the local one, which then moves into the provider.
  additionalFeatures.insert_or_assign(inputName, *value);
  return ZeroCopyDiarizerFeatureProvider(std::move(additionalFeatures));
}

std::vector<ZeroCopyDiarizerFeatureProvider> ZeroCopyDiarizerFeatureProvider::batchProvider(
    const std::vector<platform::MultiArray>& waveforms, const std::vector<platform::MultiArray>& masks) {
  std::vector<ZeroCopyDiarizerFeatureProvider> providers;
  // Three waveforms and two masks give two providers; the third waveform is ignored, and an empty
  // list on either side gives none.
  const std::size_t count = std::min(waveforms.size(), masks.size());
  providers.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    providers.emplace_back(platform::FeatureDictionary{{"waveform", waveforms[i]}, {"mask", masks[i]}});
  return providers;
}

}  // namespace rivulet
