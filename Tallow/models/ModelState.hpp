// The eight life-cycle states of a set of models, with their text forms ("Specializing"
// and "Specialized" for the prewarm states) and whether a state is transitional. Value.
#pragma once

#include <cstdint>
#include <string>

namespace tallow {

enum class ModelState : std::uint8_t {
  unloading,
  unloaded,
  loading,
  loaded,
  prewarming,
  prewarmed,
  downloading,
  downloaded,
};

std::string description(ModelState state);
bool isBusy(ModelState state);

}  // namespace tallow
