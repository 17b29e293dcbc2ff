// Makes every file the Kokoro engine and its front ends read present in the synthesis
// cache, fetching only what is missing: a variant's stages converted from the publisher's
// checkpoint where it has one (else the whole set through the model hub), single assets
// (Mandarin tables, g2pW text files, voice packs, the publisher's voices first) fetched and
// written atomically.
// A file that exists counts as valid. The optional assets (segmentation tables, g2pW, the
// English lexicon) log one line and answer nothing when they cannot be had. Stateless;
// every operation may run concurrently with the others.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/kokoro/KokoroAneVariant.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet::KokoroAneResourceDownloader {

inline constexpr const char* modelsSubdirectory = platform::contract::synthesis::modelsFolder.data();

// The variant's repository folder (under `directory`, else the cache's "Models"), after
// the flexible-shape repair. When a required file is missing: where the variant has a
// public checkpoint, its stages and vocabulary are converted from it (the voices come one by
// one, ensureVoicePack); else, or when the hub has no checkpoint, the set is downloaded.
// Throws the checkpoint install's and the hub's errors (a stop as the hub names it).
std::filesystem::path ensureModels(KokoroAneVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

// repoDirectory/"g2p" holding both pinyin tables; throws the first fetch's error.
std::filesystem::path ensureMandarinG2P(const std::filesystem::path& repoDirectory);

// repoDirectory/"g2p" holding the three segmentation tables, or nothing.
std::optional<std::filesystem::path> ensureMandarinJiebaHmm(const std::filesystem::path& repoDirectory);

// repoDirectory/"g2pw" holding "vocab.txt", "POLYPHONIC_CHARS.txt" and the model, or nothing.
std::optional<std::filesystem::path> ensureMandarinG2pw(const std::filesystem::path& repoDirectory);

// The "kokoro" folder holding "us_lexicon_cache.json", or nothing.
std::optional<std::filesystem::path> ensureEnglishLexicon(
    const std::optional<std::filesystem::path>& directory);

// The shared English grapheme-to-phoneme model's files in the "kokoro" folder
// (EnglishFrontEndAssets::ensureG2PAssets, with this downloader's own line logged before a
// fetch; its StyleTTS2Error "kokoro G2P assets: ..." when they cannot be had).
void ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                     const ProgressHandler& progressHandler = {});

// The voice's file: its letters, digits and underscores + ".bin", in "voices/" for the
// variants that keep them there; fetched from the publisher where it has the voice, else
// from the set's repository. Throws KokoroAneError(downloadFailed) for a name with none of
// those, else the second fetch's error.
std::filesystem::path ensureVoicePack(const std::string& voice, const std::filesystem::path& repoDirectory,
                                      KokoroAneVariant variant);

// The voice name reduced to letters, digits and underscores.
std::string sanitizedVoiceName(const std::string& voice);

// The publisher's voices: raw little-endian float32 [510, 256] files, the engine's own form.
inline constexpr std::string_view publisherVoicesUrl =
    "https://raw.githubusercontent.com/hexgrad/kokoro/dfb907a02bba8152ca444717ca5d78747ccb4bec/kokoro.js/"
    "voices/";

// Fetches base + voice + ".bin" into `destination` as it is (atomically) and answers true;
// false, with a log line, when it cannot be fetched or is not a voice of 510 × 256 values.
bool fetchPublisherVoice(const std::string& voice, const std::filesystem::path& destination,
                         std::string_view base = publisherVoicesUrl);

}  // namespace rivulet::KokoroAneResourceDownloader
