// The loaded NeuTTS model set: the prefill, decode and codec models, the tokenizer and the
// local model folder ("rerive-2z" below the cache root). `load` finds the folder complete in
// the cache or downloads it, fetches speaker reference files that are missing or malformed,
// and loads everything. Immutable once loaded; shared read-only by every synthesis.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>

#include "Rivulet/hub/DownloadProgress.hpp"
#include "Rivulet/tts/neutts/NeuTtsBpeTokenizer.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet {

struct NeuTtsModels {
  std::shared_ptr<platform::Model> prefill;
  std::shared_ptr<platform::Model> decode;
  std::shared_ptr<platform::Model> codec;
  std::shared_ptr<const NeuTtsBpeTokenizer> tokenizer;
  std::filesystem::path repoDir;

  // The folder below `directory` (else the synthesis cache's "Models", created when
  // missing). A compiled model counts only when its files are all there and no partial file
  // lies inside it; when anything is missing the repository is downloaded first. Throws the
  // download's, the speaker fetch's (AssetDownloader::Error for a failed status,
  // NeuTtsError(invalidSpeakerReference) for a body that is no speaker reference; nothing is
  // written then), the model loader's and the tokenizer's errors; nothing is kept after a
  // failure.
  static NeuTtsModels load(const std::optional<std::filesystem::path>& directory,
                           const ProgressHandler& progressHandler = {});

  // The synthesis cache's "Models" folder, created when missing.
  static std::filesystem::path defaultCacheRoot();
  // Fetches "samples/<speaker>.json" for every speaker whose file is missing or is not a
  // valid speaker reference, writing each atomically after checking it.
  static void ensureSpeakerReferences(const std::filesystem::path& repoDir);
};

}  // namespace rivulet
