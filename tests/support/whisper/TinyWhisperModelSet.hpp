// A tiny Whisper model set in the folder layout the Whisper package loads: the three compiled
// models "MelSpectrogram", "AudioEncoder" and "TextDecoder" with a byte-level tokenizer
// beside them. The mel model turns each 160-sample frame into its log energy on 4 bins, the
// encoder mixes the bins into 8 channels, and the decoder favours the token of a fixed script
// by cache position, whatever the audio: "<|en|>" after the start of transcript, then the
// task, "<|0.00|>", the bytes of `text`, "<|0.02|>" and the end of text. Prompts of four
// tokens (start, language, task, first timestamp) therefore decode every window to `text`.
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
