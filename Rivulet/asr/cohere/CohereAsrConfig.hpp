// The fixed sizes, special tokens and languages of the Cohere encoder-decoder recognizer.
// Constants only; thread-safe.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace rivulet::CohereAsrConfig {

inline constexpr int sampleRate = 16000;
inline constexpr float maxAudioSeconds = 35.0f;
inline constexpr int maxSamples = 560000;
inline constexpr float chunkOverlapSeconds = 5.0f;
inline constexpr float chunkHopSeconds = 30.0f;
inline constexpr int vocabSize = 16384;
inline constexpr int encoderHiddenSize = 1280;
inline constexpr int decoderHiddenSize = 1024;
inline constexpr int numEncoderLayers = 48;
inline constexpr int numDecoderLayers = 8;
inline constexpr int numDecoderHeads = 8;
inline constexpr int headDim = 128;
inline constexpr int maxSeqLen = 108;  // decoder positions: the length of every key/value cache
inline constexpr int numMelBins = 128;

namespace MelSpec {
inline constexpr int nFFT = 512;
inline constexpr int hopLength = 160;
inline constexpr int nMels = 128;
inline constexpr float fMin = 0.0f;
inline constexpr float fMax = 8000.0f;
inline constexpr float preemphasis = 0.97f;
}  // namespace MelSpec

namespace SpecialTokens {
inline constexpr std::int32_t unkToken = 0;
inline constexpr std::int32_t noSpeechToken = 1;
inline constexpr std::int32_t padToken = 2;
inline constexpr std::int32_t eosToken = 3;
inline constexpr std::int32_t startToken = 4;
inline constexpr std::int32_t pnc = 5;
inline constexpr std::int32_t startOfContext = 7;
inline constexpr std::int32_t noitn = 9;
inline constexpr std::int32_t notimestamp = 11;
inline constexpr std::int32_t nodiarize = 13;
inline constexpr std::int32_t emoUndefined = 16;
inline constexpr std::int32_t wordBoundary = 13764;
}  // namespace SpecialTokens

// The languages the decoder is prompted with.
class Language {
 public:
  enum Case : std::uint8_t {
    english,
    french,
    german,
    spanish,
    italian,
    portuguese,
    dutch,
    polish,
    greek,
    arabic,
    japanese,
    chinese,
    vietnamese,
    korean,
  };
  static constexpr std::array<Case, 14> allCases{english,    french,  german,     spanish, italian,
                                                 portuguese, dutch,   polish,     greek,   arabic,
                                                 japanese,   chinese, vietnamese, korean};
  static constexpr std::size_t promptLength = 10;

  constexpr Language(Case value) : value_(value) {}  // NOLINT: a case is a language
  // The language of the exact code ("en", "el", ...); nullopt for any other text.
  static std::optional<Language> fromRawValue(std::string_view rawValue);

  Case value() const { return value_; }
  std::string_view rawValue() const;
  std::string_view englishName() const;
  std::int32_t tokenId() const;
  // The decoder prompt: word boundary, start of context, start, undefined emotion, the
  // language twice, punctuation, no normalization, no timestamps, no diarization.
  std::array<std::int32_t, promptLength> promptSequence() const;

  friend bool operator==(Language a, Language b) { return a.value_ == b.value_; }

 private:
  Case value_;
};

}  // namespace rivulet::CohereAsrConfig
