// Makes the LuxTTS files of a variant present in the synthesis cache ("luxtts" under the
// cache base), downloading the repository from the model hub when any is missing.
// Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet::LuxTtsResourceDownloader {

// The synthesis cache root's "Models", created when missing.
std::filesystem::path defaultCacheRoot();

// The repository folder under `directory` (else defaultCacheRoot()). Throws
// LuxTtsError(downloadFailed), a stop included.
std::filesystem::path ensureModels(const std::optional<std::filesystem::path>& directory,
                                   const std::string& variant, const ProgressHandler& progressHandler = {},
                                   std::stop_token stop = {});

}  // namespace rivulet::LuxTtsResourceDownloader
