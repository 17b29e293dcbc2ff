// Brings the StyleTTS2 files into the models root (the caller's folder, else the synthesis
// cache's "Models"): the eight default models in "styletts2", the token-bucket models there
// on first need, and the English front end's files in "kokoro". Downloads only what is
// missing. Stateless; thread-safe (two calls for the same files may both download; the hub
// keeps downloads into one folder apart).
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "Rivulet/hub/DownloadProgress.hpp"

namespace rivulet::StyleTTS2ResourceDownloader {

// The "styletts2" folder once it holds the eight default models: converted from the
// publisher's checkpoint (with the bucket models), else downloaded when the hub has no
// checkpoint. Throws StyleTTS2Error(downloadFailed) with the install's or the hub's error
// (a stop included), or the cache root's error.
std::filesystem::path ensureDefaultModels(const std::optional<std::filesystem::path>& directory,
                                          const ProgressHandler& progressHandler, std::stop_token stop = {});

// Afterwards the BERT and sampler files of bucket `tokens` (64, 128 or 256) are in
// `repoDirectory`. Throws StyleTTS2Error(noBucketAvailable) for another size and
// StyleTTS2Error(downloadFailed) "bucket T=<n> — <cause>" (a stop included).
void ensureBucket(int tokens, const std::filesystem::path& repoDirectory, std::stop_token stop = {});

// The front end's "kokoro" folder under the same root (see EnglishFrontEndAssets).
std::filesystem::path ensureG2PAssets(const std::optional<std::filesystem::path>& directory,
                                      const ProgressHandler& progressHandler);
std::filesystem::path ensureLexiconCache(const std::optional<std::filesystem::path>& directory);

}  // namespace rivulet::StyleTTS2ResourceDownloader
