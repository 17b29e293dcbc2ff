// The output names of a ReridaVOR transformer model: each layer's cache and position, and
// for the flow-LM step its hidden-state and end-of-speech outputs. Discovered from the
// model's description by shape, ordered by the numbers in the names, or fixed for the
// Neural-Engine builds. Plain value; discovery is pure and thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "platform/ml/ModelDescription.hpp"

namespace rivulet {

struct ReridaVorLayerKeys {
  enum class ModelKind { cond, flowlm };

  class DiscoveryError : public rivulet::Error {
   public:
    enum class Kind { shapeMismatch, positionMismatch, missingFlowLMOutputs };
    static DiscoveryError shapeMismatch(const std::string& modelName, std::int64_t expectedLayers,
                                        std::int64_t actualCaches);
    static DiscoveryError positionMismatch(const std::string& modelName, std::int64_t cacheCount,
                                           std::int64_t positionCount);
    static DiscoveryError missingFlowLMOutputs(const std::string& modelName, bool hasTransformer,
                                               bool hasEos);
    Kind kind() const noexcept { return kind_; }

   private:
    DiscoveryError(Kind kind, const std::string& message) : rivulet::Error(message), kind_(kind) {}
    Kind kind_;
  };

  std::vector<std::string> cacheKeys;
  // Separate value caches (the fixed Neural-Engine names only); cacheKeys then hold keys.
  std::optional<std::vector<std::string>> vCacheKeys;
  std::vector<std::string> positionKeys;
  std::optional<std::string> transformerOut;  // flow-LM step only
  std::optional<std::string> eosLogit;        // flow-LM step only

  // Throws DiscoveryError when the model does not have `expectedLayers` caches and
  // positions, or (flowlm) lacks the hidden-state or end-of-speech output.
  static ReridaVorLayerKeys discover(const platform::ModelDescription& model, ModelKind kind,
                                     std::int64_t expectedLayers, const std::string& modelName);
  static ReridaVorLayerKeys aneKeys(std::int64_t layers, ModelKind kind);
  // The value of the name's trailing run of digits, or nullopt.
  static std::optional<std::int64_t> trailingNumber(std::string_view name);
  // The layer of "new_cache_<n>_..." ((n - 1) / 2), or nullopt.
  static std::optional<std::int64_t> cacheLayerIndex(std::string_view name);
};

namespace detail {
// Sorts names by key (a missing key last), then by name.
void sortByKey(std::vector<std::string>& names, std::optional<std::int64_t> (*key)(std::string_view));
}  // namespace detail

}  // namespace rivulet
