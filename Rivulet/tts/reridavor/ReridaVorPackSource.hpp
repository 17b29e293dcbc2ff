// Where the model store gets a language pack and its voices: the resource downloader in
// the application, a prepared folder in tests. Implementations are thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Rivulet/models/ReridaVorOptions.hpp"
#include "Rivulet/tts/reridavor/ReridaVorLanguage.hpp"
#include "Rivulet/tts/reridavor/ReridaVorVoiceData.hpp"

namespace rivulet {

class ReridaVorPackSource {
 public:
  virtual ~ReridaVorPackSource() = default;
  // The language root holding the pack's models and "constants_bin", complete on return.
  virtual std::filesystem::path ensureModels(ReridaVorLanguage language,
                                             const std::optional<std::filesystem::path>& directory,
                                             ReridaVorPrecision precision,
                                             ReridaVorModelPlacement placement) = 0;
  // The named voice, fetched when missing or malformed, parsed.
  virtual ReridaVorVoiceData ensureVoice(const std::string& name, ReridaVorLanguage language,
                                         const std::filesystem::path& languageRoot) = 0;
  // The pack's own Mimi encoder folder, or nullopt when the pack has none.
  virtual std::optional<std::filesystem::path> ensurePackMimiEncoder(
      ReridaVorLanguage language, const std::optional<std::filesystem::path>& directory) = 0;
  // The Mimi encoder folder every pack can share.
  virtual std::filesystem::path ensureMimiEncoder(const std::optional<std::filesystem::path>& directory) = 0;
};

}  // namespace rivulet
