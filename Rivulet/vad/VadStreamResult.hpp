// One streaming step's answer: the state for the next chunk, the event if any, and the
// chunk's probability. Plain value.
#pragma once

#include <optional>

#include "Rivulet/vad/VadStreamEvent.hpp"
#include "Rivulet/vad/VadStreamState.hpp"

namespace rivulet {

struct VadStreamResult {
  VadStreamState state;
  std::optional<VadStreamEvent> event;
  float probability = 0.0f;
};

}  // namespace rivulet
