/*
 * Lookups over the stored dictionary: an unknown name gives nullopt without adding an entry, and
 * the names are gathered into a new set each call.
 */
#include "platform/ml/FeatureProvider.hpp"

namespace platform {

std::set<std::string> DictionaryFeatureProvider::featureNames() const {
  std::set<std::string> names;
  for (const auto& [name, value] : features_) names.insert(name);
  return names;
}

std::optional<MultiArray> DictionaryFeatureProvider::featureValue(const std::string& name) const {
  const auto found = features_.find(name);
  if (found == features_.end()) return std::nullopt;
  return found->second;
}

}  // namespace platform
