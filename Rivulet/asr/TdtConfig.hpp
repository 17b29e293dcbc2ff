// Settings of the token-and-duration greedy decoding. A plain immutable value; copies are
// independent and may cross threads freely.
#pragma once

#include <cstdint>
#include <vector>

namespace rivulet {

struct TdtConfig {
  // Carried with the configuration; the decoding does not read it.
  bool includeTokenDuration = true;
  // Most tokens emitted while the decoding stays on one frame, and most end-flush steps.
  std::int64_t maxSymbolsPerStep = 10;
  // What each duration class of the joint model stands for, in frames.
  std::vector<std::int64_t> durationBins{0, 1, 2, 3, 4};
  std::int64_t blankId = 8192;
  // Most right start positions the duplicate search between windows tries.
  std::int64_t boundarySearchFrames = 20;
  // The main loop ends once one call found more tokens than this.
  std::int64_t maxTokensPerChunk = 150;
  // The end flush of a last window stops after this many blanks in a row.
  std::int64_t consecutiveBlankLimit = 5;

  // The shared default: the values above.
  static const TdtConfig& defaultConfig();

  friend bool operator==(const TdtConfig&, const TdtConfig&) = default;
};

}  // namespace rivulet
