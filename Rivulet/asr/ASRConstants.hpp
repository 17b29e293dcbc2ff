// Fixed figures of the Parakeet-family recognizers: audio rate, frame geometry, the model
// window, minimum audio, overlap, confidence bounds and special tokens.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rivulet::ASRConstants {

constexpr int sampleRate = 16000;
constexpr double maxDurationSeconds = 15.0;
constexpr int maxModelSamples = 240000;  // 15 s at 16 kHz
constexpr double minimumAudioDurationSeconds = 0.3;
constexpr int melHopSize = 160;        // samples between mel frames
constexpr int encoderSubsampling = 8;  // mel frames per encoder frame
constexpr int samplesPerEncoderFrame = 1280;
constexpr double secondsPerEncoderFrame = 0.08;
constexpr int encoderHiddenSize = 1024;
constexpr int decoderHiddenSize = 640;
constexpr int standardOverlapFrames = 25;  // encoder frames
constexpr int duplicateFrameTolerance = 25;
constexpr double highWERThreshold = 0.15;
constexpr float minConfidence = 0.1f;
constexpr float maxConfidence = 1.0f;
constexpr std::string_view sentencePieceWordBoundary = "\u2581";  // "▁"
constexpr std::array<int, 3> punctuationTokens = {7883, 7952, 7948};

// ceil(samples ÷ 1280): 0 → 0, 1 → 1, 1281 → 2, 240000 → 188.
std::int64_t calculateEncoderFrames(std::int64_t samples);
// rate × 0.3, truncated toward zero: 16000 → 4800.
std::int64_t minimumRequiredSamples(double sampleRate);

}  // namespace rivulet::ASRConstants
