// The fixed values of the LuxTTS engine: mel features at 24 kHz, 48 kHz output, the model
// slots (256 tokens, 1024 frames, two vocoder buckets), the flow schedule and loudness.
#pragma once

#include <array>
#include <cstdint>

namespace rivulet::LuxTtsConstants {

inline constexpr int melSampleRate = 24000;
inline constexpr int outputSampleRate = 48000;
inline constexpr int nFFT = 1024;
inline constexpr int hopLength = 256;
inline constexpr int nMels = 100;
inline constexpr float logMelFloor = 1e-7F;
inline constexpr float featScale = 0.1F;
// Token slots of the text encoder: the tokens plus one pad slot.
inline constexpr int maxTokens = 256;
inline constexpr int maxFrames = 1024;
inline constexpr int featDim = 100;
inline constexpr int numSteps = 4;
inline constexpr double tShift = 0.5;
inline constexpr float guidanceScale = 3.0F;
inline constexpr float defaultSpeed = 1.0F;
// The model's publisher speaks every speed setting this much faster than its duration estimate
// (its default was too slow); the same setting here gives the same length of speech.
inline constexpr float speedScale = 1.3F;
inline constexpr float targetRms = 0.1F;
inline constexpr double maxPromptSeconds = 5.0;
inline constexpr std::array<int, 2> vocoderBuckets = {282, 555};
inline constexpr int hop48k = 512;
inline constexpr std::uint64_t defaultSeed = 42;

}  // namespace rivulet::LuxTtsConstants
