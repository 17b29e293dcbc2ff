// How the application runs every Whisper model: the fixed decoding settings of a
// dictation and the fixed settings a model folder is loaded with. Pure functions;
// thread-safe.
#pragma once

#include <filesystem>
#include <string>

namespace susurra {
struct DecodingOptions;
struct SusurraConfig;
}  // namespace susurra

namespace quedra {

struct WhisperConfiguration {
  // Shorter recordings are not worth transcribing.
  static constexpr double kMinimumRecordingDuration = 0.25;

  // The settings every dictation is decoded with. An empty `language` lets the model
  // detect it.
  static susurra::DecodingOptions decodingOptions(const std::string& language);

  // Loads and prewarms the set in `modelFolder` with the tokenizer kept in
  // `tokenizerFolder`; never downloads.
  static susurra::SusurraConfig loadConfig(const std::filesystem::path& modelFolder,
                                           const std::filesystem::path& tokenizerFolder);
};

}  // namespace quedra
