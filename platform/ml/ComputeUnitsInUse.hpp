// What a model really runs on, for the log lines of the loaders: a request for other
// processors is recorded in the configuration, but every model runs on the CPU here.
#pragma once

#include <string>

#include "platform/ml/ModelConfiguration.hpp"

namespace platform {

constexpr ComputeUnits computeUnitsInUse(ComputeUnits /*requested*/) { return ComputeUnits::cpuOnly; }

// The name of what a model loaded with `requested` runs on ("cpuOnly").
inline std::string computeUnitsInUseName(ComputeUnits requested) {
  return computeUnitsName(computeUnitsInUse(requested));
}

}  // namespace platform
