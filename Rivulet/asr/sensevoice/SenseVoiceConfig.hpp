// The fixed sizes and defaults of the SenseVoice CTC recognizer, and its encoder
// precisions. Constants only; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

namespace SenseVoiceConfig {
inline constexpr int featureDim = 560;
inline constexpr std::array<int, 5> buckets{128, 256, 512, 1024, 1800};
inline constexpr int numQueryTokens = 4;  // frames the encoder gives beyond its input
inline constexpr std::int64_t blankId = 0;
inline constexpr std::int32_t defaultLanguage = 0;
inline constexpr std::int32_t defaultTextNorm = 15;
inline constexpr int sampleRate = 16000;
inline constexpr float waveformScale = 32768.0f;
inline constexpr int maxFrames = 1800;

// The first bucket that holds `frames` frames; 1800 when none does.
int pickBucket(long long frames);
}  // namespace SenseVoiceConfig

enum class SenseVoiceEncoderPrecision { fp16, int8, fp32 };

std::string_view rawValue(SenseVoiceEncoderPrecision precision);
// Exact match of "fp16", "int8" or "fp32", else nullopt.
std::optional<SenseVoiceEncoderPrecision> senseVoiceEncoderPrecision(std::string_view raw);
std::string_view encoderBaseName(SenseVoiceEncoderPrecision precision);
platform::ComputeUnits encoderComputeUnits(SenseVoiceEncoderPrecision precision);

}  // namespace rivulet
