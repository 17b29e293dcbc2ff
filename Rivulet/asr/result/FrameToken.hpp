// One decoded token of a long-audio run: its vocabulary id, the encoder frame it was
// emitted at (counted from the start of the whole audio, 0.08 s per frame), its confidence
// and its decoded duration in frames. A plain value.
#pragma once

#include <cstdint>

namespace rivulet {

struct FrameToken {
  std::int64_t token = 0;
  std::int64_t timestamp = 0;
  float confidence = 0;
  std::int64_t duration = 0;  // may be 0

  friend bool operator==(const FrameToken&, const FrameToken&) = default;
};

}  // namespace rivulet
