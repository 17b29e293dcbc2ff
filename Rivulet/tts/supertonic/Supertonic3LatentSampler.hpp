// The Gaussian noise latent a Supertonic-3 chunk starts from: as many frames as the longest
// predicted duration needs, zero beyond each item's own length, with its frame mask.
// Stateless apart from the random source; thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace rivulet::Supertonic3LatentSampler {

// Uniform floats in [0, 1).
using UniformSource = std::function<float()>;

struct Latent {
  std::vector<float> noisyLatent;  // bsz x channels x length, row-major
  std::vector<float> latentMask;   // bsz x length
  std::int64_t bsz = 0;
  std::int64_t channels = 0;
  std::int64_t length = 0;
};

// 24 random bits scaled by 2^-24, from a generator seeded by the system per thread.
float systemUniform();

// Frames for a duration: ceil(trunc(seconds x sampleRate) / samplesPerFrame), the product
// taken in 32-bit floats.
std::int64_t latentLength(float seconds, std::int64_t sampleRate, std::int64_t samplesPerFrame);

Latent sampleNoisyLatent(const std::vector<float>& durations, std::int64_t sampleRate,
                         std::int64_t baseChunkSize, std::int64_t chunkCompress, std::int64_t latentDim,
                         const UniformSource& rng = systemUniform);

// lengths.size() rows of maxLen: 1.0 in the first min(length, maxLen) places, 0.0 after.
std::vector<float> mask(const std::vector<std::int64_t>& lengths, std::int64_t maxLen);

}  // namespace rivulet::Supertonic3LatentSampler
