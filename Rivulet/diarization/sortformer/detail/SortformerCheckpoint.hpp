// The Sortformer models are converted from the publisher's releases: a missing model is made
// from its release's public checkpoint before the hub is asked for it.
#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet::detail {

// Converts `bundle` of the Sortformer repository (a folder below modelsDirectory) from the
// public checkpoint of `release` ("v2", "v2.1") when it is missing; nothing when it is there
// or the hub has no checkpoint. Throws the checkpoint install's errors.
void installFromCheckpoint(std::string_view release, const std::string& bundle,
                           const std::filesystem::path& modelsDirectory,
                           const ProgressHandler& progressHandler, const std::stop_token& stop);

}  // namespace rivulet::detail
