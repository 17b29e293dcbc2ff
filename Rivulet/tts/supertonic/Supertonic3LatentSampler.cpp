/*
 * Draws Gaussian noise for a batch and clears what lies past each item's end. The longest duration
 * sets the common length; the same frame formula then gives each item's own length for the mask
 * and the clearing. Randomness comes only from the source passed in.
 */
#include "Rivulet/tts/supertonic/Supertonic3LatentSampler.hpp"

#include <algorithm>
#include <cmath>
#include <random>

namespace rivulet::Supertonic3LatentSampler {

// A generator per thread needs no lock. A float holds 24 bits exactly, so the largest result stays
// below 1; scaling all 32 bits could round up to 1.0.
float systemUniform() {
  thread_local std::mt19937 generator{std::random_device{}()};
  return static_cast<float>(generator() >> 8) * 0x1.0p-24F;
}

std::int64_t latentLength(float seconds, std::int64_t sampleRate, std::int64_t samplesPerFrame) {
  const float product = seconds * static_cast<float>(sampleRate);
  // NaN, infinite and negative products become 0 before the cast, which would be undefined for the
  // first two. With the defaults, 1.5 s is 66150 samples, and (66150 + 3071) / 3072 gives 22
  // frames.
  const auto wave = std::isfinite(product) && product > 0 ? static_cast<std::int64_t>(product) : 0;
  if (wave == 0 || samplesPerFrame <= 0) return 0;
  return (wave + samplesPerFrame - 1) / samplesPerFrame;
}

Latent sampleNoisyLatent(const std::vector<float>& durations, std::int64_t sampleRate,
                         std::int64_t baseChunkSize, std::int64_t chunkCompress, std::int64_t latentDim,
                         const UniformSource& rng) {
  Latent latent;
  latent.bsz = static_cast<std::int64_t>(durations.size());
  const float longest = durations.empty() ? 0.0F : *std::max_element(durations.begin(), durations.end());
  const std::int64_t samplesPerFrame = baseChunkSize * chunkCompress;
  latent.channels = latentDim * chunkCompress;
  latent.length = latentLength(longest, sampleRate, samplesPerFrame);

  const std::size_t total = static_cast<std::size_t>(latent.bsz * latent.channels * latent.length);
  latent.noisyLatent.resize(total);
  for (float& value : latent.noisyLatent) {
    // Box-Muller takes two draws per value, in this order, so a seeded source repeats its latent
    // only while the order stays.
    float u1 = rng();
    const float u2 = rng();
    // log(0) is infinite; this floor limits the noise to about 4.29 in size.
    u1 = std::max(u1, 1e-4F);
    value = std::cos(6.283185F * u2) * std::sqrt(-2.0F * std::log(u1));
  }

  std::vector<std::int64_t> lengths;
  for (float d : durations) lengths.push_back(latentLength(d, sampleRate, samplesPerFrame));
  latent.latentMask = mask(lengths, latent.length);
  for (std::int64_t b = 0; b < latent.bsz; ++b) {
    const std::int64_t own = std::min(lengths[static_cast<std::size_t>(b)], latent.length);
    for (std::int64_t c = 0; c < latent.channels; ++c) {
      float* row = latent.noisyLatent.data() + (b * latent.channels + c) * latent.length;
      std::fill(row + own, row + latent.length, 0.0F);
    }
  }
  return latent;
}

std::vector<float> mask(const std::vector<std::int64_t>& lengths, std::int64_t maxLen) {
  const std::int64_t width = std::max<std::int64_t>(maxLen, 0);
  std::vector<float> values(lengths.size() * static_cast<std::size_t>(width), 0.0F);
  for (std::size_t row = 0; row < lengths.size(); ++row) {
    // Clamping keeps a long row out of the next one: lengths {2, 5} with width 3 give 1,1,0 and
    // 1,1,1.
    const std::int64_t ones = std::clamp<std::int64_t>(lengths[row], 0, width);
    std::fill_n(values.begin() + static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(width)), ones,
                1.0F);
  }
  return values;
}

}  // namespace rivulet::Supertonic3LatentSampler
