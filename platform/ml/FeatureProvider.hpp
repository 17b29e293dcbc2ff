// Named model features: the interface a model reads its inputs from, and the dictionary
// it hands its outputs back in.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/ml/MultiArray.hpp"

namespace platform {

using FeatureDictionary = std::map<std::string, MultiArray>;

// A source of named feature values. Implementations are immutable after construction and
// safe to read from any thread.
class FeatureProvider {
 public:
  virtual ~FeatureProvider() = default;
  virtual std::set<std::string> featureNames() const = 0;
  // The value stored under `name`; nullopt when there is none.
  virtual std::optional<MultiArray> featureValue(const std::string& name) const = 0;
};

// A feature provider over a dictionary (the arrays are shared, not copied).
class DictionaryFeatureProvider : public FeatureProvider {
 public:
  DictionaryFeatureProvider() = default;
  explicit DictionaryFeatureProvider(FeatureDictionary features) : features_(std::move(features)) {}

  std::set<std::string> featureNames() const override;
  std::optional<MultiArray> featureValue(const std::string& name) const override;
  const FeatureDictionary& dictionary() const { return features_; }

 private:
  FeatureDictionary features_;
};

}  // namespace platform
