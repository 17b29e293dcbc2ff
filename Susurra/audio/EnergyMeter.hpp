// Energy of captured audio: per-buffer levels, the level relative to recent quiet
// buffers, and the voice test over a run of relative levels. Stateless; thread-safe.
#pragma once

#include <optional>
#include <span>

namespace susurra {

// The levels of one buffer: `avg` its root-mean-square level, `max` and `min` its largest
// and smallest magnitude, `rel` its level relative to recent quiet buffers, in [0, 1].
struct AudioEnergy {
  float rel = 0;
  float avg = 0;
  float max = 0;
  float min = 0;
  friend bool operator==(const AudioEnergy&, const AudioEnergy&) = default;
};

struct EnergyLevels {
  float avg = 0;
  float max = 0;
  float min = 0;
};

class EnergyMeter {
 public:
  // Root mean square and the largest and smallest magnitude; all 0 for no samples.
  static EnergyLevels calculateEnergy(std::span<const float> samples);
  static float calculateAverageEnergy(std::span<const float> samples);

  // How far the buffer's level in dB lies between `reference` (−60 dB when absent) and
  // 0 dB, clamped to [0, 1]; not-a-number (silence, an infinite reference) gives 0.
  static float calculateRelativeEnergy(std::span<const float> samples, std::optional<float> reference);

  // Whether any of the newest `nextBufferInSeconds` / 0.1 energies, less the last 10 of a
  // span longer than 20, exceeds `silenceThreshold`. A negative or not-a-number span
  // counts as 0 entries, an infinite one as all.
  static bool isVoiceDetected(std::span<const float> energies, float nextBufferInSeconds,
                              float silenceThreshold);
};

}  // namespace susurra
