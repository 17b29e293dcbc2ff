// On which compute units each of the three model stages runs. A plain value; thread-compatible.
// Compute units are recorded and passed to platform/ml; everything runs on the CPU here.
#pragma once

#include <optional>

#include "platform/ml/ModelConfiguration.hpp"

namespace susurra {

struct ModelComputeOptions {
  platform::ComputeUnits melCompute = platform::ComputeUnits::cpuAndGPU;
  platform::ComputeUnits audioEncoderCompute = platform::ComputeUnits::cpuAndNeuralEngine;
  platform::ComputeUnits textDecoderCompute = platform::ComputeUnits::cpuAndNeuralEngine;

  ModelComputeOptions() = default;
  // An absent encoder choice becomes cpuAndNeuralEngine (the choice of current systems).
  ModelComputeOptions(platform::ComputeUnits mel, std::optional<platform::ComputeUnits> encoder,
                      platform::ComputeUnits decoder)
      : melCompute(mel),
        audioEncoderCompute(encoder.value_or(platform::ComputeUnits::cpuAndNeuralEngine)),
        textDecoderCompute(decoder) {}
};

}  // namespace susurra
