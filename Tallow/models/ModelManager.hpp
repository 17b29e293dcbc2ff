// Drives one set of models through download, prewarm, load and unload for a ModelLoader,
// refusing operations that do not fit the current state and reporting every change of
// state to an optional callback (with the old and the new state). Concurrent
// `ensureModelsLoaded` calls share one load. Thread-safe: the state, the callback and the
// path each live under a mutex of their own, operations run one at a time, and the
// callback runs outside the mutexes on the thread that changed the state.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "Tallow/models/LoadModelsCoordinator.hpp"
#include "Tallow/models/ModelDownloader.hpp"
#include "Tallow/models/ModelLoader.hpp"
#include "Tallow/models/ModelState.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ObservedValue.hpp"

namespace tallow {

class ModelManager {
 public:
  using StateCallback = std::function<void(ModelState oldState, ModelState newState)>;

  ModelManager(std::shared_ptr<ModelLoader> loader, std::shared_ptr<ModelDownloader> downloader);
  virtual ~ModelManager() = default;

  ModelState modelState() const;
  void setModelState(ModelState state);
  void setModelStateCallback(StateCallback callback);
  std::optional<std::filesystem::path> modelPath() const;
  std::optional<std::filesystem::path> modelFolder() const;
  bool isAvailable() const;
  bool isLoaded() const;
  virtual std::string loggerName() const { return "ModelManager"; }

  void ensureModelsLoaded();
  void downloadModels(const HubApi::ProgressHandler& progressCallback = {});
  void prewarmModels();
  void loadModels();
  void unloadModels();

 private:
  void downloadLocked(const HubApi::ProgressHandler& progressCallback);
  void loadLocked(bool prewarm);
  std::filesystem::path settledPath() const;
  std::string prefix() const { return "[" + loggerName(); }

  const std::shared_ptr<ModelLoader> loader_;
  const std::shared_ptr<ModelDownloader> downloader_;
  LoadModelsCoordinator coordinator_;

  platform::ObservedValue<ModelState> state_{ModelState::unloaded, platform::ObservedReport::changesOnly};
  mutable platform::Mutex mutex_;
  std::optional<std::filesystem::path> modelPath_ QUEDRA_GUARDED_BY(mutex_);

  std::recursive_mutex operationMutex_;  // one operation at a time
};

}  // namespace tallow
