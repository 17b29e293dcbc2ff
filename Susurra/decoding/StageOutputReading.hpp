// Reads of a named array from a prediction's feature provider, shared by the stage output
// providers. Stateless; thread-safe.
#pragma once

#include <optional>
#include <string>

#include "platform/ml/FeatureProvider.hpp"

namespace susurra::detail {

// The named array; throws `missing` (a WhisperError) when the provider lacks it.
template <typename Missing>
platform::MultiArray requiredArray(const platform::FeatureProvider& provider, const std::string& name,
                                   Missing missing) {
  auto value = provider.featureValue(name);
  if (!value) throw missing("Model output lacks " + name);
  return *value;
}

// The array as half-precision elements: itself when it already is, else a converted copy.
inline platform::MultiArray halfPrecision(const platform::MultiArray& array) {
  return array.dataType() == platform::MultiArrayDataType::float16
             ? array
             : array.copy(platform::MultiArrayDataType::float16);
}

}  // namespace susurra::detail
