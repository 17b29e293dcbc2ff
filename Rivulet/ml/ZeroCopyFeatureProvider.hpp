// Feature providers that hand already prepared arrays to a model without copying them.
// Immutable after construction; safe from any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/FeatureProvider.hpp"

namespace rivulet {

class ZeroCopyFeatureProvider : public platform::FeatureProvider {
 public:
  explicit ZeroCopyFeatureProvider(platform::FeatureDictionary features) : features_(std::move(features)) {}

  std::set<std::string> featureNames() const override;
  std::optional<platform::MultiArray> featureValue(const std::string& name) const override;

  // A provider holding `from`'s value of `outputName` under `inputName`; nullopt when
  // `from` has no such value.
  static std::optional<ZeroCopyFeatureProvider> chain(const platform::FeatureProvider& from,
                                                      const std::string& outputName,
                                                      const std::string& inputName);

 protected:
  platform::FeatureDictionary features_;
};

// The diarizers' provider: chaining keeps extra features, and batches pair waveforms with masks.
class ZeroCopyDiarizerFeatureProvider : public ZeroCopyFeatureProvider {
 public:
  using ZeroCopyFeatureProvider::ZeroCopyFeatureProvider;

  // As ZeroCopyFeatureProvider::chain, together with `additionalFeatures` (the chained
  // value replaces an additional feature of the same name).
  static std::optional<ZeroCopyDiarizerFeatureProvider> chain(const platform::FeatureProvider& from,
                                                              const std::string& outputName,
                                                              const std::string& inputName,
                                                              platform::FeatureDictionary additionalFeatures);

  // One provider with "waveform" and "mask" per pair, up to the shorter list's length.
  static std::vector<ZeroCopyDiarizerFeatureProvider> batchProvider(
      const std::vector<platform::MultiArray>& waveforms, const std::vector<platform::MultiArray>& masks);
};

}  // namespace rivulet
