// The fixed sizes and token ids of the Paraformer recognizer, and its model precisions.
// Constants only; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rivulet {

namespace ParaformerConfig {
inline constexpr int featureDim = 560;
inline constexpr int encoderDim = 512;
inline constexpr std::array<int, 5> encoderBuckets{128, 256, 512, 1024, 1800};
inline constexpr int decoderEncFrames = 512;  // also the longest input transcribed, in frames
inline constexpr int decoderMaxTokens = 128;
inline constexpr std::int64_t blankId = 0;
inline constexpr std::int64_t sosId = 1;
inline constexpr std::int64_t eosId = 2;
// The decoder's last id: the publisher's unknown token, printed as this piece.
inline constexpr std::string_view unknownPiece = "<unk>";
inline constexpr float cifThreshold = 1.0f;
inline constexpr float cifTailThreshold = 0.45f;
inline constexpr int sampleRate = 16000;
inline constexpr float waveformScale = 32768.0f;

// The first bucket that holds `frames` frames; 1800 when none does (128 for 0 or less).
int pickEncoderBucket(long long frames);
}  // namespace ParaformerConfig

// The weight precision of the encoder and decoder.
enum class ParaformerPrecision { fp16, int8 };

std::string_view rawValue(ParaformerPrecision precision);
// Exact match of "fp16" or "int8", else nullopt.
std::optional<ParaformerPrecision> paraformerPrecision(std::string_view raw);
std::string_view encoderBaseName(ParaformerPrecision precision);
std::string_view decoderBaseName(ParaformerPrecision precision);

}  // namespace rivulet
