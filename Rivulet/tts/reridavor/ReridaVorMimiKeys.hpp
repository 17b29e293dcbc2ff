// The Mimi decoder's audio output and, for each of its streaming-state inputs, the output
// that carries the input's next value, found from the model's description by name or by
// shape in a fixed state order. Plain value; discovery is pure and thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "platform/ml/ModelDescription.hpp"

namespace rivulet {

struct ReridaVorMimiKeys {
  class DiscoveryError : public rivulet::Error {
   public:
    enum class Kind { unmatchedStateInput, missingAudioOutput };
    static DiscoveryError unmatchedStateInput(const std::string& name,
                                              const std::vector<std::int64_t>& shape);
    static DiscoveryError missingAudioOutput();
    Kind kind() const noexcept { return kind_; }

   private:
    DiscoveryError(Kind kind, const std::string& message) : rivulet::Error(message), kind_(kind) {}
    Kind kind_;
  };

  struct StatePair {
    std::string input;
    std::string output;
    friend bool operator==(const StatePair&, const StatePair&) = default;
  };

  static const std::array<std::string_view, 24> canonicalStateOrder;

  std::string audioOutput;  // shape [1, 1, 1920]
  std::vector<StatePair> stateMapping;
  // Every input except "latent", with its shape.
  std::map<std::string, std::vector<std::int64_t>> stateShapes;

  // Throws DiscoveryError.
  static ReridaVorMimiKeys discover(const platform::ModelDescription& model);
};

}  // namespace rivulet
