// Where one decoding window sits in its stream and what the decoding may emit from it: the
// value the long-audio driver plans and the token-and-duration decoder reads. A plain value.
#pragma once

#include <cstdint>
#include <optional>

namespace rivulet {

struct TdtWindowOptions {
  // Added to the carried time jump to give the start frame (ignored by the override).
  std::int64_t contextFrameAdjustment = 0;
  // The last window of its stream: run the end flush and carry no time jump.
  bool isLastChunk = false;
  // The stream's frame index of the window's frame 0.
  std::int64_t globalFrameOffset = 0;
  // Tokens found at a global frame below this are decoded (the state advances) but not
  // put into the hypothesis.
  std::optional<std::int64_t> emitTokensAfterGlobalFrame{};
  // The start frame, replacing the carried-jump rule.
  std::optional<std::int64_t> initialTimeIndexOverride{};
};

}  // namespace rivulet
