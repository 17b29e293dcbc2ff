// Makes every file the Kokoro engine and its front ends read present in the synthesis
// cache, fetching only what is missing: whole model sets through the model hub, single
// assets (Mandarin tables, g2pW text files, voice packs) fetched and written atomically.
// A file that exists counts as valid. The optional assets (segmentation tables, g2pW, the
// English lexicon) log one line and answer nothing when they cannot be had. Stateless;
// every operation may run concurrently with the others.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVariant.hpp"

namespace rivulet::KokoroAneResourceDownloader {

inline constexpr const char* modelsSubdirectory = "Models";

// The variant's repository folder (under `directory`, else the cache's "Models"), after
// the flexible-shape repair and a download of whatever required file is missing.
std::filesystem::path ensureModels(KokoroAneVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler = {});

// repoDirectory/"g2p" holding both pinyin tables; throws the first fetch's error.
std::filesystem::path ensureMandarinG2P(const std::filesystem::path& repoDirectory);

// repoDirectory/"g2p" holding the three segmentation tables, or nothing.
std::optional<std::filesystem::path> ensureMandarinJiebaHmm(const std::filesystem::path& repoDirectory);

// repoDirectory/"g2pw" holding "vocab.txt", "POLYPHONIC_CHARS.txt" and the model, or nothing.
std::optional<std::filesystem::path> ensureMandarinG2pw(const std::filesystem::path& repoDirectory);

// The "kokoro" folder holding "us_lexicon_cache.json", or nothing.
std::optional<std::filesystem::path> ensureEnglishLexicon(
    const std::optional<std::filesystem::path>& directory);

// The shared English grapheme-to-phoneme model's files in the "kokoro" folder.
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const ProgressHandler& progressHandler = {});

// The voice's file: its letters, digits and underscores + ".bin", in "voices/" for the
// variants that keep them there. Throws KokoroAneError(downloadFailed) for a name with none
// of those, else the fetch's error.
std::filesystem::path ensureVoicePack(const std::string& voice, const std::filesystem::path& repoDirectory,
                                      KokoroAneVariant variant);

// The voice name reduced to letters, digits and underscores.
std::string sanitizedVoiceName(const std::string& voice);

}  // namespace rivulet::KokoroAneResourceDownloader
