// Makes the Supertonic-3 files present in the synthesis cache ("supertonic-3" under the
// cache base), downloading the repository from the model hub when any required file is
// missing, and fetches single voice styles. Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/supertonic/Supertonic3Voice.hpp"
#include "Rivulet/tts/supertonic/Supertonic3VoiceStyle.hpp"

namespace rivulet::Supertonic3ResourceDownloader {

// The synthesis cache root's "Models", created when missing.
std::filesystem::path defaultCacheRoot();

// The repository folder under `directory` (else defaultCacheRoot()). Unless every file of the
// vector-estimator variant's set is present (a compiled model counts when its model.pt and
// model.json are there), converts the publisher's release (CheckpointInstaller), and downloads
// the ready set when the hub does not give the release. Throws Supertonic3Error(downloadFailed), a stop
// included.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::optional<std::string>& veVariant,
                                   const ProgressHandler& progressHandler = {}, std::stop_token stop = {});

// "voice_styles/<voice>.json" in the repository folder, fetched alone when missing. Throws
// Supertonic3Error(downloadFailed).
std::filesystem::path downloadVoiceStyle(Supertonic3Voice voice,
                                         const std::optional<std::filesystem::path>& directory,
                                         const ProgressHandler& progressHandler = {});
Supertonic3VoiceStyle loadVoiceStyle(Supertonic3Voice voice,
                                     const std::optional<std::filesystem::path>& directory,
                                     const ProgressHandler& progressHandler = {});

// Whether every file of the variant's set is in `folder`.
bool complete(const std::filesystem::path& folder, const std::optional<std::string>& veVariant);

// Whether `relativePath` is present in `folder`, judged as ensureModels() judges it.
bool filePresent(const std::filesystem::path& folder, const std::string& relativePath);

}  // namespace rivulet::Supertonic3ResourceDownloader
