// Readable names of compute-unit choices: `description` ("cpuAndNeuralEngine") and
// `displayName` ("Neural Engine"); an unknown raw value reads "unknown" / "Unknown".
// Pure functions; thread-safe.
#pragma once

#include <string>

#include "platform/ml/ModelConfiguration.hpp"

namespace tallow {

std::string description(platform::ComputeUnits units);
std::string displayName(platform::ComputeUnits units);

}  // namespace tallow
