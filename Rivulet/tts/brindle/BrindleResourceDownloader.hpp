// Brings a Brindle variant's models (the encoder and one synthesizer per frame bucket) into
// <models root>/brindle-v2-coreml/<variant>, the root being the caller's folder or the
// synthesis cache's "Models". Downloads only when a file is missing. Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <optional>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/brindle/BrindleVariant.hpp"

namespace rivulet::BrindleResourceDownloader {

// The variant's model folder. Throws BrindleError(downloadFailed) with the hub's error, or
// the cache root's own error.
std::filesystem::path ensureModels(BrindleVariant variant,
                                   const std::optional<std::filesystem::path>& directory,
                                   const ProgressHandler& progressHandler);

}  // namespace rivulet::BrindleResourceDownloader
