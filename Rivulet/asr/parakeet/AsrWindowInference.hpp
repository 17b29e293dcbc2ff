// One window of the recognizer: padding to whole frames, the preprocessor, the encoder and
// the token-and-duration decoding with the decoder the installed version needs.
//
// Thread-safe: the models are read as a snapshot per call, and each call decodes with the
// caller's decoder state.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/TdtWindowOptions.hpp"
#include "Rivulet/asr/parakeet/AsrModelState.hpp"
#include "Rivulet/asr/parakeet/AsrWindowResult.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtHypothesis.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Language.hpp"
#include "platform/ml/MultiArray.hpp"

namespace rivulet {

class AsrWindowInference {
 public:
  // Over `config` and `models`, which must outlive the inference.
  AsrWindowInference(const ASRConfig& config, const AsrModelState& models);

  // With alignment allowed, samples padded with zeros to a whole number of 1280-sample
  // frames when that stays within one window; returns the samples and their new count. The
  // zeros are not speech: the preprocessor is still given the samples' own count.
  static std::pair<std::vector<float>, std::int64_t> frameAlignedAudio(std::span<const float> samples,
                                                                       bool allowAlignment);

  // Preprocessor, encoder and decoding of one window of samples. `originalLength` counts
  // the samples before any padding (the preprocessor's "audio_length", which it masks
  // past); `actualAudioFrames` (default ceil(originalLength / 1280))
  // bounds the decoding. Throws ASRError::notInitialized, processingFailed for unusable
  // model outputs, and the models' and decoder's errors.
  AsrWindowResult executeMLInferenceWithTimings(std::span<const float> audio,
                                                std::optional<std::int64_t> originalLength,
                                                std::optional<std::int64_t> actualAudioFrames,
                                                TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                                std::optional<Language> language, std::stop_token stop) const;

  // Decodes one window's encoder output with the decoder the installed version needs.
  // Throws ASRError::notInitialized without decoder and joint, and the decoder's errors.
  TdtHypothesis tdtDecodeWithTimings(const platform::MultiArray& encoderOutput,
                                     std::int64_t encoderSequenceLength, std::int64_t actualAudioFrames,
                                     std::span<const float> originalAudioSamples,
                                     TdtDecoderState& decoderState, const TdtWindowOptions& window,
                                     std::optional<Language> language, std::stop_token stop) const;

 private:
  AppLogger logger_;
  const ASRConfig& config_;
  const AsrModelState& models_;
};

}  // namespace rivulet
