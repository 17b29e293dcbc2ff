// How a model is to be loaded and run. Plain value; thread-compatible.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The processors a model may use. Accepted and recorded; everything runs on the CPU here.
enum class ComputeUnits { cpuOnly, cpuAndGPU, all, cpuAndNeuralEngine };

// The choice's name as logs and descriptions write it ("cpuAndNeuralEngine"); "unknown" for
// a raw value outside the enumeration.
inline std::string computeUnitsName(ComputeUnits units) {
  switch (units) {
    case ComputeUnits::cpuOnly:
      return "cpuOnly";
    case ComputeUnits::cpuAndGPU:
      return "cpuAndGPU";
    case ComputeUnits::all:
      return "all";
    case ComputeUnits::cpuAndNeuralEngine:
      return "cpuAndNeuralEngine";
  }
  return "unknown";
}

struct ModelConfiguration {
  ComputeUnits computeUnits = ComputeUnits::all;
  // Recorded only; there is no GPU accumulation to relax on the CPU.
  bool allowLowPrecisionAccumulationOnGPU = false;
  // The function to run: absent (or "forward") for the main one, else one of the names in
  // the description's "functions".
  std::optional<std::string> functionName{};
  // Threads for one prediction's operators. 0 means defaultThreadCount(). A prediction
  // uses fewer while other processes keep the cores busy (as many as they leave free, at
  // least 1). The tensor library's thread setting is process-wide: loading sets it, and
  // each prediction sets it again for its calling thread when it differs.
  int threadCount = 0;
  // Convolutions in bfloat16 where the processor multiplies it natively (KernelPaths::bfloat16),
  // float32 elsewhere: about twice as fast for a trunk of 3x3 convolutions, its results within
  // bfloat16's precision of float32's. For models whose callers tolerate that (a speaker
  // embedding); a model without convolutions is unaffected.
  bool bfloat16Convolutions = false;
  // Float linear layers (and the embeddings their weights serve as) hold those weights in
  // float16 instead of float32, where the processor widens float16 in vectors: for a decoder
  // step, one token a call, whose time is the read of its weights, half of it. The arithmetic
  // stays float32; the results are within float16 rounding of the weights (see
  // HalfLinearKernels.hpp). Other processors and other layers keep float32.
  bool halfStepWeights = false;
};

// min(4, hardware threads): more threads than that slow the small matrix products of
// speech models down on a desktop machine shared with the rest of the application.
int defaultThreadCount();

// The threads `configuration` asks for: its own count, else defaultThreadCount().
int threadCountOf(const ModelConfiguration& configuration);

}  // namespace platform
