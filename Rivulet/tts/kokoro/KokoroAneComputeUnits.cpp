/*
 * Builds the per-stage compute unit presets and looks up the unit for a given stage. The named
 * factories fill the struct by position, the preset constructor copies the result of one of them,
 * and forStage maps a stage to its field.
 */
#include "Rivulet/tts/kokoro/KokoroAneComputeUnits.hpp"

namespace rivulet {

namespace {
using Units = platform::ComputeUnits;

KokoroAneComputeUnits uniform(Units units) { return {units, units, units, units, units, units, units}; }
}  // namespace

KokoroAneComputeUnits KokoroAneComputeUnits::cpuAndGpu() { return uniform(Units::cpuAndGPU); }
KokoroAneComputeUnits KokoroAneComputeUnits::allAne() { return uniform(Units::cpuAndNeuralEngine); }
KokoroAneComputeUnits KokoroAneComputeUnits::cpuOnly() { return uniform(Units::cpuOnly); }

KokoroAneComputeUnits KokoroAneComputeUnits::aneTailGpu() {
  const Units ane = Units::cpuAndNeuralEngine;
  // The values follow the order of the constructor's parameters: the fifth is noise and the
  // seventh tail. All seven share one type, so a swapped pair would still compile.
  return {ane, ane, ane, ane, Units::cpuAndGPU, ane, Units::cpuAndGPU};
}

KokoroAneComputeUnits KokoroAneComputeUnits::aneTailCpu() {
  const Units ane = Units::cpuAndNeuralEngine;
  return {ane, ane, ane, ane, Units::cpuOnly, ane, Units::cpuOnly};
}

KokoroAneComputeUnits KokoroAneComputeUnits::defaultUnits() { return aneTailGpu(); }

KokoroAneComputeUnits::KokoroAneComputeUnits(TtsComputeUnitPreset preset) {
  // The in-class initializers have already run here, so a value without a case would leave the
  // aneTailGpu layout.
  switch (preset.value()) {
    case TtsComputeUnitPreset::defaultPreset:
      *this = defaultUnits();
      return;
    case TtsComputeUnitPreset::allAne:
      *this = allAne();
      return;
    case TtsComputeUnitPreset::cpuAndGpu:
      *this = cpuAndGpu();
      return;
    case TtsComputeUnitPreset::cpuOnly:
      *this = cpuOnly();
      return;
    case TtsComputeUnitPreset::aneTailGpu:
      *this = aneTailGpu();
      return;
  }
}

platform::ComputeUnits KokoroAneComputeUnits::forStage(KokoroAneStage stage) const {
  switch (stage) {
    case KokoroAneStage::albert:
      return albert;
    case KokoroAneStage::postAlbert:
      return postAlbert;
    case KokoroAneStage::alignment:
      return alignment;
    case KokoroAneStage::prosody:
      return prosody;
    case KokoroAneStage::noise:
      return noise;
    case KokoroAneStage::vocoder:
      return vocoder;
    case KokoroAneStage::tail:
      return tail;
  }
  // Reached only when stage holds a value outside the cases above.
  return tail;
}

}  // namespace rivulet
