// Fixed numbers of the Parakeet models that the decoder needs.
#pragma once

#include <cstdint>

namespace rivulet::detail {

constexpr std::int64_t kDecoderHiddenSize = 640;     // prediction-network width
constexpr std::int64_t kStandardOverlapFrames = 25;  // default start of a follow-on window
constexpr std::int64_t kSamplesPerEncoderFrame = 1280;
constexpr double kSecondsPerEncoderFrame = 0.08;
constexpr std::int64_t kMaxModelSamples = 240000;
constexpr std::int64_t kPunctuationTokens[] = {7883, 7952, 7948};

}  // namespace rivulet::detail

#include <stop_token>

#include "Rivulet/RivuletError.hpp"

namespace rivulet::detail {

// The caller cancelled the operation.
class Cancelled : public RivuletError {
 public:
  Cancelled() : RivuletError("The operation was cancelled.") {}
};

inline void throwIfCancelled(const std::stop_token& stop) {
  if (stop.stop_requested()) throw Cancelled();
}

}  // namespace rivulet::detail
