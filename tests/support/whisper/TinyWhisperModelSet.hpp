// A tiny Whisper model set in the folder layout the Whisper package loads: the three compiled
// models "MelSpectrogram", "AudioEncoder" and "TextDecoder" with a byte-level tokenizer
// beside them. The mel model turns each 160-sample frame into its log energy on 4 bins, the
// encoder mixes the bins into 8 channels, and the decoder answers every fed token with the
// token that follows it in a fixed table, whatever the audio: after the start of transcript
// comes "<|en|>", after the task "<|0.00|>", then the bytes of `text` (each byte at most once)
// and "<|0.02|>", then the end of text. So one window always decodes to `text`.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

namespace testing_support::whisper {

inline constexpr std::int64_t kVocabularySize = 270;
inline constexpr std::int64_t kCacheLength = 224;

// Writes the set into `folder`; the mel model takes `windowSamples` samples (a multiple of 160).
void writeTinyWhisperModelSet(const std::filesystem::path& folder, const std::string& text = "Hi",
                              std::int64_t windowSamples = 16000);

}  // namespace testing_support::whisper
