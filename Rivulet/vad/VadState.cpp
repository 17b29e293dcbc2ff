/*
 * Builds the start state: two vectors of 128 zeros, one of 64.
 */
#include "Rivulet/vad/VadState.hpp"

namespace rivulet {

VadState VadState::initial() {
  return {std::vector<float>(stateWidth, 0.0f), std::vector<float>(stateWidth, 0.0f),
          std::vector<float>(contextLength, 0.0f)};
}

}  // namespace rivulet
