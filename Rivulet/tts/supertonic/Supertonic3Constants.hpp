// The fixed values of the Supertonic-3 engine: its audio and latent geometry (the defaults
// of "tts.json"), the voice-style shapes, the text length the encoder takes, the defaults a
// caller may use, the chunk limits and the language codes the text encoder accepts.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace rivulet::Supertonic3Constants {

inline constexpr std::int64_t sampleRate = 44100;
inline constexpr std::int64_t baseChunkSize = 512;
inline constexpr std::int64_t chunkCompressFactor = 6;
inline constexpr std::int64_t latentDim = 24;
inline constexpr std::int64_t ttlStyleTokens = 50;
inline constexpr std::int64_t ttlStyleDim = 256;
inline constexpr std::int64_t dpStyleTokens = 8;
inline constexpr std::int64_t dpStyleDim = 16;
inline constexpr std::int64_t textEmbDim = 256;
// Token positions of one text row; a longer text is refused, never cut.
inline constexpr std::int64_t textTFixed = 128;
inline constexpr int defaultTotalSteps = 8;
inline constexpr float defaultSpeed = 1.05F;
inline constexpr float defaultSilenceDuration = 0.05F;
inline constexpr int maxChunkLengthLatin = 70;
inline constexpr int maxChunkLengthCJK = 57;

// In the order the unsupported-language message lists them.
inline constexpr std::array<std::string_view, 32> availableLanguages = {
    "en", "ko", "ja", "ar", "bg", "cs", "da", "de", "el", "es", "et", "fi", "fr", "hi", "hr", "hu",
    "id", "it", "lt", "lv", "nl", "pl", "pt", "ro", "ru", "sk", "sl", "sv", "tr", "uk", "vi", "na"};
inline constexpr std::array<std::string_view, 2> cjkLanguages = {"ko", "ja"};

// Exact, case-sensitive membership.
bool isAvailableLanguage(std::string_view code);
bool isCjkLanguage(std::string_view code);

}  // namespace rivulet::Supertonic3Constants
