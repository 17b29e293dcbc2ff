// The best token of each frame of a logits array laid out batch × frames × vocabulary (the
// vocabulary values of a frame consecutive, frames the second stride apart; only the first
// batch element is read). Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::LogitsArgmax {

// One id per frame, the lowest position on equal maxima; float32 arrays are read as they
// are, any other type as float16. Throws ASRError(processingFailed) when the array has
// fewer than three dimensions, an empty vocabulary, fewer than `frames` frames or too
// little storage for them, or `frames` is negative.
std::vector<std::int64_t> argmaxPerFrame(const platform::MultiArray& logits, std::int64_t frames);

}  // namespace rivulet::LogitsArgmax
