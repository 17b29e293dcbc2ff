// Reads a language pack's "constants_bin" folder: the BOS embedding, the text-embedding
// table, the SentencePiece model, the optional BOS-before-voice row and the shipped voices'
// safetensors snapshots, each checked for size and structure before use. Stateless;
// thread-safe. File-system read errors pass through as std::filesystem::filesystem_error.
//
// A safetensors file is an 8-byte little-endian header length N, N bytes of JSON mapping
// tensor names to {"dtype", "shape", "data_offsets": [begin, end]}, then the data section
// the offsets point into. Only tensors that lie wholly inside the data section, do not
// overlap, and whose byte count matches their dtype and shape are accepted.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Rivulet/core/Error.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstantsBundle.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"

namespace rivulet {

class ReridaVorConstantsLoader {
 public:
  class LoadError : public rivulet::Error {
   public:
    enum class Kind { fileNotFound, invalidSize, malformed, tokenizerLoadFailed };

    static LoadError fileNotFound(const std::string& text);
    static LoadError invalidSize(const std::string& text, std::int64_t expected, std::int64_t actual);
    static LoadError malformed(const std::string& text);
    static LoadError tokenizerLoadFailed(const std::string& text);

    Kind kind() const noexcept { return kind_; }
    const std::string& text() const noexcept { return text_; }
    // The two numbers of invalidSize, else 0.
    std::int64_t expected() const noexcept { return expected_; }
    std::int64_t actual() const noexcept { return actual_; }

   private:
    LoadError(Kind kind, const std::string& message, std::string text, std::int64_t expected = 0,
              std::int64_t actual = 0);

    Kind kind_;
    std::string text_;
    std::int64_t expected_;
    std::int64_t actual_;
  };

  // The bundle of `languageRoot`/constants_bin. Throws LoadError at the first bad file.
  static ReridaVorConstantsBundle load(const std::filesystem::path& languageRoot);
  // The voice "<name>.safetensors" of `languageRoot`/constants_bin; the name keeps only
  // letters, numbers and "_" (so no path can be formed). Throws LoadError.
  static ReridaVorVoiceData loadVoice(const std::string& name, const std::filesystem::path& languageRoot);
  // "bos_before_voice.bin" of `constantsDir` when present. Throws LoadError for a wrong size.
  static std::optional<std::vector<float>> loadBosBeforeVoiceIfPresent(
      const std::filesystem::path& constantsDir);
  // The voice name with every character other than a letter, number or "_" dropped.
  static std::string cleanVoiceName(const std::string& name);
};

}  // namespace rivulet
