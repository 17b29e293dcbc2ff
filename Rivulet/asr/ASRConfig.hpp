// Settings of the Parakeet recognizer and of the long-audio drivers built on it. A plain
// immutable value (copies are independent) that may cross threads freely.
#pragma once

#include <cstdint>
#include <optional>

#include "Rivulet/asr/TdtConfig.hpp"

namespace rivulet {

struct ASRConfig {
  // Working sample rate in Hz.
  std::int64_t sampleRate = 16000;
  TdtConfig tdtConfig{};
  // Width of one encoder output frame.
  std::int64_t encoderHiddenSize = 1024;
  // Recognizer workers of the long-audio driver; never below 1.
  std::int64_t parallelChunkConcurrency = 4;
  // With streamingThreshold: files longer than the threshold are read from a disk-backed
  // sample source instead of being converted whole into memory.
  bool streamingEnabled = true;
  std::int64_t streamingThreshold = 480000;  // samples at sampleRate (30 s at 16 kHz)
  // Forces the mel-context lead-in of long-audio chunks on or off; absent lets the
  // recognizer choose.
  std::optional<bool> melChunkContextOverride{};
  bool dualDecodeArbitration = false;
  bool seamGapRepair = true;
  double seamGapRepairMinGapSeconds = 1.5;  // never below 0.5

  // Every field at its default.
  ASRConfig() = default;
  // Stores every argument; parallelChunkConcurrency below 1 becomes 1 and
  // seamGapRepairMinGapSeconds below 0.5 (or NaN) becomes 0.5.
  ASRConfig(std::int64_t sampleRate, TdtConfig tdtConfig, std::int64_t encoderHiddenSize,
            std::int64_t parallelChunkConcurrency, bool streamingEnabled, std::int64_t streamingThreshold,
            std::optional<bool> melChunkContext, bool dualDecodeArbitration, bool seamGapRepair,
            double seamGapRepairMinGapSeconds);

  // The override when present, otherwise true.
  bool melChunkContext() const { return melChunkContextOverride.value_or(true); }

  // The shared default configuration (the field defaults above).
  static const ASRConfig& defaultConfig();

  friend bool operator==(const ASRConfig&, const ASRConfig&) = default;
};

}  // namespace rivulet
