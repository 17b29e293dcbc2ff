// The best token of a score vector, and of each frame of a logits array laid out batch ×
// frames × vocabulary (the vocabulary values of a frame consecutive, frames the second
// stride apart; only the first batch element is read). Every recognizer picks its greedy
// token here, so all of them resolve ties and NaN alike. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::LogitsArgmax {

// The index of the largest value. The running best starts at the most negative finite
// float with index 0 and moves only to a strictly greater value: ties keep the lowest
// index, NaN never wins, and a vector with nothing above that start (or none at all)
// gives 0.
std::int64_t argmax(std::span<const float> values);
// The same over all elements in row-major order; float32 and float16 are read from the
// storage, other types through element access.
std::int64_t argmax(const platform::MultiArray& values);

// One id per frame, as argmax() picks it; float32 arrays are read as they are, any other
// type as float16. Throws ASRError(processingFailed) when the array has fewer than three
// dimensions, an empty vocabulary, fewer than `frames` frames or too little storage for
// them, or `frames` is negative.
std::vector<std::int64_t> argmaxPerFrame(const platform::MultiArray& logits, std::int64_t frames);

}  // namespace rivulet::LogitsArgmax
