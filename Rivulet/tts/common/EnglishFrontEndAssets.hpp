// The English front end's files for the StyleTTS2 and Brindle engines, all under one models
// root: the grapheme-to-phoneme model and "us_lexicon_cache.json" in its "kokoro" folder.
// The root is the caller's folder, else the synthesis cache's "Models". Files are fetched
// when missing and read from the same folder they were fetched into, so an engine given its
// own folder never depends on the default cache. Thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet {

class AppLogger;
class G2PModel;

namespace EnglishFrontEndAssets {

// `directory`, else TtsCacheDirectory::ensure() / "Models", created when missing. Throws
// TTSError or the file system's error when it cannot be created.
std::filesystem::path modelsRoot(const std::optional<std::filesystem::path>& directory);

// Fetches the grapheme-to-phoneme files into <root>/kokoro unless all are there; returns
// that folder. Before a fetch it logs `downloadingLine` to `logger` (each engine in its own
// words; the StyleTTS2 downloader's by default). Throws StyleTTS2Error(downloadFailed)
// "kokoro G2P assets: " followed by the missing files, the folder, the repository and the
// cause when they cannot be fetched.
std::filesystem::path ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                                      const ProgressHandler& progressHandler);
std::filesystem::path ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                                      const ProgressHandler& progressHandler, const AppLogger& logger,
                                      const std::string& downloadingLine);

// Fetches "us_lexicon_cache.json" into <root>/kokoro unless it is there; returns the folder.
// Throws StyleTTS2Error(downloadFailed) naming the file, the folder, the repository and the
// cause.
std::filesystem::path ensureLexiconCache(const std::optional<std::filesystem::path>& directory);

// The process-wide model for the default root, or one shared model per other root.
G2PModel& graphemeToPhonemeModel(const std::optional<std::filesystem::path>& directory);

}  // namespace EnglishFrontEndAssets
}  // namespace rivulet
