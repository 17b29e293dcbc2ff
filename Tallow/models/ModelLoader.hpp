// The interface of an object that owns one set of models for the model manager: where the
// models already are (if anywhere), how to make them available, loading and unloading.
// Implementations decide their own thread-safety; the manager calls them one at a time.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "Tallow/hub/HubApi.hpp"

namespace tallow {

class ModelDownloader;

class ModelLoader {
 public:
  virtual ~ModelLoader() = default;
  virtual std::optional<std::string> modelFolder() const = 0;
  // Makes the models available locally and returns their folder.
  virtual std::string resolveModels(const ModelDownloader& downloader,
                                    const HubApi::ProgressHandler& progressCallback) = 0;
  virtual void load(const std::filesystem::path& path, bool prewarm) = 0;
  virtual void unload() = 0;
};

}  // namespace tallow
