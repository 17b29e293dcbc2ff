// Where each of the seven Kokoro stages runs. On Linux every stage runs on the model
// runtime's CPU threads; the choice is recorded with the model so that stored settings and
// presets keep their meaning.
#pragma once

#include "Rivulet/tts/common/TtsComputeUnitPreset.hpp"
#include "Rivulet/tts/kokoro/KokoroAneStage.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct KokoroAneComputeUnits {
  using Units = platform::ComputeUnits;

  Units albert = Units::cpuAndNeuralEngine;
  Units postAlbert = Units::cpuAndNeuralEngine;
  Units alignment = Units::cpuAndNeuralEngine;
  Units prosody = Units::cpuAndNeuralEngine;
  Units noise = Units::cpuAndGPU;
  Units vocoder = Units::cpuAndNeuralEngine;
  Units tail = Units::cpuAndGPU;

  static KokoroAneComputeUnits cpuAndGpu();
  static KokoroAneComputeUnits allAne();
  static KokoroAneComputeUnits cpuOnly();
  static KokoroAneComputeUnits aneTailGpu();  // noise and tail off the accelerator
  static KokoroAneComputeUnits aneTailCpu();  // noise and tail on the CPU
  // aneTailGpu: there is no system release here whose runtime needs the CPU tail.
  static KokoroAneComputeUnits defaultUnits();

  explicit KokoroAneComputeUnits(TtsComputeUnitPreset preset);
  KokoroAneComputeUnits(Units albert, Units postAlbert, Units alignment, Units prosody, Units noise,
                        Units vocoder, Units tail)
      : albert(albert),
        postAlbert(postAlbert),
        alignment(alignment),
        prosody(prosody),
        noise(noise),
        vocoder(vocoder),
        tail(tail) {}

  Units forStage(KokoroAneStage stage) const;
  friend bool operator==(const KokoroAneComputeUnits&, const KokoroAneComputeUnits&) = default;
};

}  // namespace rivulet
