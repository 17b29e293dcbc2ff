// The fixed numbers of the ReridaVOR model family: audio format, model widths, the frame
// budget rules after end of speech and the cache capacity. Compile-time constants.
#pragma once

#include <cstdint>
#include <string_view>

namespace rivulet::ReridaVorConstants {

inline constexpr std::int64_t audioSampleRate = 24000;
inline constexpr std::int64_t samplesPerFrame = 1920;  // one 80 ms frame
inline constexpr std::int64_t latentDim = 32;
inline constexpr std::int64_t transformerDim = 1024;
inline constexpr std::int64_t vocabSize = 4001;
inline constexpr std::int64_t embeddingDim = 1024;
inline constexpr std::int64_t numLsdSteps = 8;
inline constexpr std::int64_t condPrefillMaxTokens = 256;
inline constexpr float temperature = 0.7F;
// A step whose end-of-speech logit is above this ends its chunk.
inline constexpr float eosThreshold = -4.0F;
inline constexpr std::int64_t shortTextPadFrames = 3;
inline constexpr std::int64_t longTextExtraFrames = 1;
inline constexpr std::int64_t extraFramesAfterDetection = 2;
inline constexpr std::int64_t shortTextWordThreshold = 5;
inline constexpr std::int64_t maxTokensPerChunk = 50;
inline constexpr std::int64_t kvCacheMaxLen = 512;
inline constexpr std::string_view defaultVoice = "alba";
inline constexpr std::int64_t voicePromptLength = 125;
inline constexpr std::string_view defaultModelsSubdirectory = "Models";

}  // namespace rivulet::ReridaVorConstants
