// The fixed numbers and name lists of the NeuTTS engine: the audio rate, the language
// model's prompt window and context, the codec's limits, the suggested sampling settings
// and the speakers and emotions a caller may choose. Immutable; usable from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rivulet::NeuTtsConstants {

inline constexpr std::int64_t sampleRate = 24000;
// Audio samples per codec code: 50 codes a second.
inline constexpr std::int64_t hopLength = 480;
// Codec codes, and speech tokens (their ids are consecutive).
inline constexpr std::int64_t codebookSize = 65536;
// The most prompt tokens the prefill takes.
inline constexpr std::int64_t prefillLength = 768;
// Positions of the decode model's key-value cache.
inline constexpr std::int64_t maxContext = 2048;
// The most codes sent to the codec in one call.
inline constexpr std::int64_t maxCodecCodes = 2000;
inline constexpr float temperature = 1.0F;
inline constexpr std::int64_t topK = 50;
// Tokens sampled before the end of speech may be chosen.
inline constexpr std::int64_t minNewTokens = 50;

inline constexpr std::array<std::string_view, 4> speakers = {"emily", "paul", "sophie", "steven"};
inline constexpr std::array<std::string_view, 7> emotions = {"angry",   "disgusted", "fearful",  "happy",
                                                             "neutral", "sad",       "surprised"};
inline constexpr std::string_view defaultSpeaker = "emily";
inline constexpr std::string_view defaultEmotion = "neutral";

inline constexpr std::int64_t layerCount = 28;
inline constexpr std::int64_t kvHeads = 4;
inline constexpr std::int64_t headDim = 128;
// Values of one layer's key (or value) cache: heads x context x head size.
inline constexpr std::int64_t layerCacheValues = kvHeads * maxContext * headDim;

}  // namespace rivulet::NeuTtsConstants
