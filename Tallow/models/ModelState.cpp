/*
 * Maps each state to a display text and tells transitional states from settled ones by the parity
 * of their numeric value.
 */
#include "Tallow/models/ModelState.hpp"

namespace tallow {

std::string description(ModelState state) {
  switch (state) {
    case ModelState::unloading:
      return "Unloading";
    case ModelState::unloaded:
      return "Unloaded";
    case ModelState::loading:
      return "Loading";
    case ModelState::loaded:
      return "Loaded";
    case ModelState::prewarming:
      return "Specializing";
    case ModelState::prewarmed:
      return "Specialized";
    case ModelState::downloading:
      return "Downloading";
    case ModelState::downloaded:
      return "Downloaded";
  }
  return "Unloaded";
}

// Works because the enumerators alternate transitional and settled from 0: loading is 2, so busy,
// and loaded is 3, so not. Inserting a single enumerator would flip every later answer.
bool isBusy(ModelState state) { return static_cast<int>(state) % 2 == 0; }

}  // namespace tallow
