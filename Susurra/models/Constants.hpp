// The Whisper package's fixed values: languages and their codes, window and read sizes, the
// token-context limit, punctuation sets, remote names and the built-in device-support table.
// Read-only; the lazily built members are built once, thread-safely, on first use.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace susurra {

class ModelSupportConfig;

class Constants {
 public:
  Constants() = delete;

  static const std::string& specialTokenCharacters();  // "<|>"
  // Language name to code, in declaration order (100 languages, then 12 aliases).
  static const std::vector<std::pair<std::string, std::string>>& languages();
  static const std::set<std::string>& languageCodes();  // 100 distinct codes
  static std::optional<std::string> languageCode(const std::string& name);

  static constexpr const char* defaultLanguageCode = "en";
  static constexpr std::int64_t defaultWindowSamples = 480000;
  static constexpr std::uint32_t defaultAudioReadFrameSize = 1323000;
  static constexpr std::int64_t maxTokenContext = 224;
  static const std::string& defaultPrependPunctuations();
  static const std::string& defaultAppendPunctuations();
  static constexpr const char* defaultRemoteConfigName = "config.json";
  static constexpr const char* defaultRemoteEndpoint = "https://huggingface.co";

  static const ModelSupportConfig& fallbackModelSupportConfig();
  static const std::vector<std::string>& knownModels();
};

}  // namespace susurra
