// Fixed values of the Brindle engine, beside the frame buckets its model files are named after.
#pragma once

#include "Rivulet/models/BrindleConstants.hpp"
#include "Rivulet/tts/brindle/BrindleVariant.hpp"

namespace rivulet::BrindleConstants {

inline constexpr int maxFrames = 2048;
inline constexpr int sampleRate = 24000;
inline constexpr int hopLength = 256;  // samples per frame
inline constexpr int encoderTokens = 512;
inline constexpr int maxPhonemeChunkChars = 240;
inline constexpr float defaultNoiseScale = 0.667f;
inline constexpr float defaultSpeed = 1.0f;
inline constexpr double edgeFadeMs = 5.0;

// Latent channels of the variant's synthesizer.
constexpr int interChannels(BrindleVariant variant) { return variant == BrindleVariant::micro ? 192 : 128; }

}  // namespace rivulet::BrindleConstants
