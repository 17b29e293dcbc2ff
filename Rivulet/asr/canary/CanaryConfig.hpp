// The constants the Canary recognizer is built around: the model window and its overlap,
// the model shapes, the special token ids and the English transcription prompt.
#pragma once

#include <array>
#include <cstdint>

namespace rivulet::CanaryConfig {

inline constexpr std::int64_t sampleRate = 16000;
inline constexpr std::int64_t maxSamples = 240000;  // one 15 s model window
inline constexpr double chunkOverlapSeconds = 3.0;
inline constexpr std::int64_t chunkOverlapSamples = 48000;
inline constexpr std::int64_t melDim = 128;
inline constexpr std::int64_t melFrames = 1501;
inline constexpr std::int64_t encoderHidden = 1024;
inline constexpr std::int64_t encoderFrames = 188;
// The decoder's token-buffer length when its model does not declare one.
inline constexpr std::int64_t maxDecoderSteps = 128;
inline constexpr std::int64_t vocabSize = 16384;
inline constexpr std::int32_t eosId = 3;
inline constexpr std::int32_t padId = 2;
inline constexpr std::int32_t bosId = 4;
// English transcription with punctuation and capitals. These ids and eosId are canary-1b-v2's
// numbering, for sets whose decoder notes none (see CanaryPrompt).
inline constexpr std::array<std::int32_t, 10> promptEnTranscribePnc{16053, 7, 4, 16, 64, 64, 5, 9, 11, 13};

}  // namespace rivulet::CanaryConfig
