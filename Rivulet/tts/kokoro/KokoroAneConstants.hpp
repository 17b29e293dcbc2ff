// The Kokoro engine's fixed limits, identifiers and file names.
#pragma once

#include <cstdint>
#include <string_view>

namespace rivulet::KokoroAneConstants {

// Holds compile-time limits, default voices and asset names as inline constants, so including
// files share one definition of each. Several numbers depend on one another but are written out
// separately, so they have to be changed together.
inline constexpr int sampleRate = 24000;
inline constexpr std::int32_t bosTokenId = 0;
// As both ids are 0, only position tells the opening id from the closing one.
inline constexpr std::int32_t eosTokenId = 0;  // the same id frames both ends
inline constexpr int maxInputTokens = 512;
// 512 - 2 = 510. The error for an overlong phoneme sequence quotes this number too.
inline constexpr int maxPhonemeLength = 510;  // maxInputTokens less the two framing ids
// Must keep up with maxPhonemeLength, or the longest sequences would have no row.
inline constexpr int voicePackRows = 510;     // one style row per phoneme count
inline constexpr int voicePackCols = 256;
inline constexpr int maxAcousticFrames = 2000;
inline constexpr float defaultSpeed = 1.0f;
inline constexpr std::string_view defaultVoice = "af_heart";
inline constexpr std::string_view defaultVoiceMandarin = "zf_001";
inline constexpr std::string_view defaultVoiceJapanese = "jf_alpha";

inline constexpr std::string_view g2pSubdir = "g2p";
inline constexpr std::string_view g2pPinyinSingleFile = "pinyin_single.bin";
inline constexpr std::string_view g2pPinyinPhrasesFile = "pinyin_phrases.bin";
inline constexpr std::string_view g2pRemoteRepo = "RivuletLabs/kokoro-82m-coreml";
inline constexpr std::string_view g2pRemoteSubdir = "ANE-zh/assets";
inline constexpr std::string_view jiebaHmmStartFile = "jieba_hmm_start.bin";
inline constexpr std::string_view jiebaHmmTransFile = "jieba_hmm_trans.bin";
inline constexpr std::string_view jiebaHmmEmitFile = "jieba_hmm_emit.bin";
inline constexpr std::string_view g2pwSubdir = "g2pw";
inline constexpr std::string_view g2pwModelBundle = "g2pw.mlmodelc";
inline constexpr std::string_view g2pwVocabFile = "vocab.txt";
inline constexpr std::string_view g2pwPolyphonicCharsFile = "POLYPHONIC_CHARS.txt";
// Separate from g2pwSubdir: the remote path has a leading directory that the local name lacks.
inline constexpr std::string_view g2pwRemoteSubdir = "ANE-zh/g2pw";

}  // namespace rivulet::KokoroAneConstants
