// A converted Parakeet set run over quiet noise: what a freshly made set must transcribe
// without error, whatever it decodes.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <vector>

#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"

namespace rivulet::testing {

// `count` samples of noise of standard deviation 0.1 drawn from `seed`, through a manager of
// the default configuration holding `models`.
inline ASRResult transcribeNoise(const AsrModels& models, std::size_t count, unsigned seed) {
  AsrManager manager(ASRConfig::defaultConfig(), models);
  TdtDecoderState state(manager.decoderLayerCount());
  std::mt19937 generator(seed);
  std::normal_distribution<float> noise(0.0f, 0.1f);
  std::vector<float> samples(count);
  for (float& sample : samples) sample = noise(generator);
  return manager.transcribe(std::span<const float>(samples), state);
}

}  // namespace rivulet::testing
