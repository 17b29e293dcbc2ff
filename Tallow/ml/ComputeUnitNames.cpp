#include "Tallow/ml/ComputeUnitNames.hpp"

namespace tallow {

std::string description(platform::ComputeUnits units) {
  switch (units) {
    case platform::ComputeUnits::cpuOnly:
      return "cpuOnly";
    case platform::ComputeUnits::cpuAndGPU:
      return "cpuAndGPU";
    case platform::ComputeUnits::all:
      return "all";
    case platform::ComputeUnits::cpuAndNeuralEngine:
      return "cpuAndNeuralEngine";
  }
  return "unknown";
}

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
  return "Unknown";
}

}  // namespace tallow
