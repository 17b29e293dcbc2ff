/*
 * Builds recognizer settings, correcting two arguments on the way in, and holds the shared default
 * instances.
 */
#include "Rivulet/asr/ASRConfig.hpp"

#include <cmath>

namespace rivulet {

const TdtConfig& TdtConfig::defaultConfig() {
  // Being function-local, it is ready whenever ASRConfig::defaultConfig asks for it, whatever the
  // order of static initialization.
  static const TdtConfig config;
  return config;
}

// Concurrency 0 or -3 becomes 1, and a gap of 0.2 becomes 0.5. The other arguments are stored
// unchecked.
ASRConfig::ASRConfig(std::int64_t sampleRate, TdtConfig tdtConfig, std::int64_t encoderHiddenSize,
                     std::int64_t parallelChunkConcurrency, bool streamingEnabled,
                     std::int64_t streamingThreshold, std::optional<bool> melChunkContext,
                     bool dualDecodeArbitration, bool seamGapRepair, double seamGapRepairMinGapSeconds)
    : sampleRate(sampleRate),
      tdtConfig(std::move(tdtConfig)),
      encoderHiddenSize(encoderHiddenSize),
      parallelChunkConcurrency(parallelChunkConcurrency < 1 ? 1 : parallelChunkConcurrency),
      streamingEnabled(streamingEnabled),
      streamingThreshold(streamingThreshold),
      melChunkContextOverride(melChunkContext),
      dualDecodeArbitration(dualDecodeArbitration),
      seamGapRepair(seamGapRepair),
      // `!(x >= 0.5)` also catches NaN.
      seamGapRepairMinGapSeconds(!(seamGapRepairMinGapSeconds >= 0.5) ? 0.5 : seamGapRepairMinGapSeconds) {}

const ASRConfig& ASRConfig::defaultConfig() {
  // These literals repeat the field defaults in the header, so change both together.
  static const ASRConfig config(16000, TdtConfig::defaultConfig(), 1024, 4, true, 480000, std::nullopt, false,
                                true, 1.5);
  return config;
}

}  // namespace rivulet
