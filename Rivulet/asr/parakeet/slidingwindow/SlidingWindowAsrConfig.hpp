// Settings of the sliding-window streaming recognizer: how long each decoded window's
// centre is, how much audio context surrounds it, when a window's text may be confirmed,
// and the decoding settings and language hint every window uses. A plain value; copies
// are independent and may cross threads freely.
#pragma once

#include <cstdint>
#include <optional>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/TdtConfig.hpp"
#include "Rivulet/core/Language.hpp"

namespace rivulet {

struct SlidingWindowAsrConfig {
  // Every seconds field is counted at 16 kHz with the fraction truncated.
  double chunkSeconds = 11.0;           // the window's centre, and the step between windows
  double hypothesisChunkSeconds = 2.0;  // carried; the recognizer does not read it
  double leftContextSeconds = 2.0;
  double rightContextSeconds = 2.0;         // audio after the centre a regular window waits for
  double minContextForConfirmation = 10.0;  // seconds received before anything is confirmed
  double confirmationThreshold = 0.85;      // least window confidence that confirms
  std::optional<TdtConfig> tdtConfig{};     // none: TdtConfig::defaultConfig()
  std::optional<Language> language{};       // none: no hint

  // chunk 11, hypothesis 2, left 2, right 2, minimum context 10, threshold 0.85.
  static const SlidingWindowAsrConfig& defaultConfig();
  // As the default with hypothesis 1.0 and threshold 0.8.
  static const SlidingWindowAsrConfig& streaming();
  // Chunk `chunkDuration`, hypothesis min(chunk / 2, 1.0) (1.0 for a chunk that is not a
  // number), left and right 2, minimum context 10, the given threshold.
  static SlidingWindowAsrConfig custom(double chunkDuration, double confirmationThreshold);

  // Copies with one optional replaced (an absent language clears the hint).
  SlidingWindowAsrConfig applying(const TdtConfig& settings) const;
  SlidingWindowAsrConfig applying(std::optional<Language> hint) const;

  // Left context, chunk and right context, each truncated to whole samples, added. Only
  // meaningful for a configuration that validates.
  std::int64_t windowSamples() const;
  // Throws SlidingWindowAsrError::invalidConfiguration when a seconds field is not finite,
  // negative or too large to count in samples, when the chunk holds no sample, or when the
  // window exceeds the model's 240000-sample input.
  void validate() const;
  // The recognizer configuration the streaming recognizer builds its inner recognizer
  // with: the package defaults with this configuration's decoding settings.
  ASRConfig asrConfig() const;

  friend bool operator==(const SlidingWindowAsrConfig&, const SlidingWindowAsrConfig&) = default;
};

// Seconds as samples at 16 kHz, truncated toward zero. Only for finite values that fit.
std::int64_t slidingWindowSamples(double seconds);

}  // namespace rivulet
