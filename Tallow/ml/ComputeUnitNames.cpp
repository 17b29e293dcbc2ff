/*
 * Gives compute-unit choices their text, one form from the platform library and one from a switch.
 */
#include "Tallow/ml/ComputeUnitNames.hpp"

namespace tallow {

std::string description(platform::ComputeUnits units) { return platform::computeUnitsName(units); }

std::string displayName(platform::ComputeUnits units) {
  switch (units) {
    case platform::ComputeUnits::cpuOnly:
      return "CPU";
    case platform::ComputeUnits::cpuAndGPU:
      return "GPU";
    case platform::ComputeUnits::all:
      return "All";
    case platform::ComputeUnits::cpuAndNeuralEngine:
      return "Neural Engine";
  }
  // Reached only for a value that no case names.
  return "Unknown";
}

}  // namespace tallow
