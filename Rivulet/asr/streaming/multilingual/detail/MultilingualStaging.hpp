// Copies between arrays in the layouts the multilingual models take: the mel cache in front
// of a chunk's mel, the mel cache cut from a chunk's end, one encoder frame, one projected
// frame and the first step of the decoder output. Sources are read through their strides
// (any element type, read as float); stateless, callable from any thread.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/ml/MultiArray.hpp"

namespace rivulet::detail {

// [1, melFeatures, totalMelFrames] zeros; the cache's columns from column 0, the chunk's
// first totalMelFrames - preEncodeCache columns from column preEncodeCache.
platform::MultiArray prependMelCache(const std::optional<platform::MultiArray>& melCache,
                                     const platform::MultiArray& chunkMel, std::int64_t totalMelFrames,
                                     std::int64_t melFeatures, std::int64_t preEncodeCache);
// The last min(frames, preEncodeCache) columns of a [1, M, F] mel as [1, melFeatures, n].
platform::MultiArray extractMelCache(const platform::MultiArray& chunkMel, std::int64_t melFeatures,
                                     std::int64_t preEncodeCache);

// encoded(0, i, t) for i < D into the first D elements of the float32 `destination`.
void fillEncoderStep(platform::MultiArray& destination, const platform::MultiArray& encoded, std::int64_t t);
platform::MultiArray extractEncoderStep(const platform::MultiArray& encoded, std::int64_t t);
// proj(0, t, i) for i < W into the first W elements of the float32 `destination`.
void fillEncoderProjStep(platform::MultiArray& destination, const platform::MultiArray& proj, std::int64_t t);
platform::MultiArray extractEncoderProjStep(const platform::MultiArray& proj, std::int64_t t);
// decoderOut(0, i, 0) as [1, H, 1].
platform::MultiArray sliceDecoderOutput(const platform::MultiArray& decoderOut);

}  // namespace rivulet::detail
