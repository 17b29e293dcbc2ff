// The arrays around a recognizer family's preprocessor model: the scaled waveform it takes,
// and the feature frames it gives (560 values each, consecutive), counted and copied into
// a zero-padded bucket for the encoder. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::FeatureFrames {

inline constexpr std::int64_t kFeatureDim = 560;

// [1, N] float32: every sample times 32768.
platform::MultiArray waveform(const std::vector<float>& audio);

// The frame count (the second dimension). Throws ASRError(processingFailed) naming `family`
// when the array has fewer than two dimensions or too few values for its frames.
std::int64_t frameCount(const platform::MultiArray& features, const std::string& family);

// [1, bucket, 560] float32: the first `frames` frames (frames <= bucket and <= frameCount),
// then zeros.
platform::MultiArray padded(const platform::MultiArray& features, std::int64_t frames, std::int64_t bucket);

}  // namespace rivulet::FeatureFrames
