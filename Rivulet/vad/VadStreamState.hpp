// What the streaming detector carries between chunks; the caller holds it. Plain value.
#pragma once

#include <cstdint>
#include <optional>

#include "Rivulet/vad/VadState.hpp"

namespace rivulet {

struct VadStreamState {
  VadState modelState = VadState::initial();
  bool triggered = false;  // inside speech
  // While a speech end is pending: the end of the first silent chunk since the last speech.
  std::optional<std::int64_t> tempEndSample;
  std::int64_t processedSamples = 0;

  static VadStreamState initial() { return {}; }

  friend bool operator==(const VadStreamState&, const VadStreamState&) = default;
};

}  // namespace rivulet
