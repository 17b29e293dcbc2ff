/*
 * Moves one set of models through its states by calling the loader and recording each step. Public
 * operations take the operation mutex and hand over to the Locked helpers, which expect it to be
 * held already. The state decides whether a helper skips, proceeds or throws, while the path saved
 * by a download is what a later load uses. Path access has its own short lock, so readers needn't
 * wait for a long operation.
 */
#include "Tallow/models/ModelManager.hpp"

#include "Tallow/core/Logging.hpp"
#include "Tallow/core/TallowError.hpp"

namespace tallow {
namespace fs = std::filesystem;

ModelManager::ModelManager(std::shared_ptr<ModelLoader> loader, std::shared_ptr<ModelDownloader> downloader)
    : loader_(std::move(loader)), downloader_(std::move(downloader)) {}

ModelState ModelManager::modelState() const { return state_.get(); }

void ModelManager::setModelState(ModelState state) { state_.set(state); }

void ModelManager::setModelStateCallback(StateCallback callback) { state_.setCallback(std::move(callback)); }

std::optional<fs::path> ModelManager::modelPath() const {
  platform::MutexLock lock(mutex_);
  return modelPath_;
}

std::optional<fs::path> ModelManager::modelFolder() const {
  const auto folder = loader_->modelFolder();
  if (!folder) return std::nullopt;
  return fs::path(*folder);
}

bool ModelManager::isAvailable() const {
  const ModelState state = modelState();
  return state == ModelState::loading || state == ModelState::loaded || state == ModelState::downloaded;
}

bool ModelManager::isLoaded() const { return modelState() == ModelState::loaded; }

void ModelManager::ensureModelsLoaded() {
  // Quick exit that avoids both the coordinator and the operation mutex once loading is done.
  if (modelState() == ModelState::loaded) return;
  coordinator_.run(
      [this] {
        std::lock_guard operation(operationMutex_);
        // Checked again because loadModels on another thread may have finished while this one
        // waited for the mutex.
        if (modelState() == ModelState::loaded) return;
        // Does nothing unless the state is unloaded, so prewarmed models go straight on to the
        // full load.
        downloadLocked({});
        loadLocked(false);
      },
      [this] { Logging::debug(prefix() + "] Waiting for the model load in progress"); });
}

void ModelManager::downloadModels(const HubApi::ProgressHandler& progressCallback) {
  std::lock_guard operation(operationMutex_);
  downloadLocked(progressCallback);
}

// Call with operationMutex_ held. A folder already known to the loader replaces the download;
// otherwise the loader resolves the models.
void ModelManager::downloadLocked(const HubApi::ProgressHandler& progressCallback) {
  const ModelState state = modelState();
  if (state != ModelState::unloaded) {
    Logging::debug(prefix() + "] Models already downloaded (state: " + description(state) +
                   "), skipping download");
    return;
  }
  if (const auto folder = modelFolder()) {
    Logging::debug(prefix() + "] modelFolder is set, skipping download");
    {
      platform::MutexLock lock(mutex_);
      // The path is stored before the state changes, so a callback that sees downloaded can
      // already read modelPath().
      modelPath_ = *folder;
    }
    setModelState(ModelState::downloaded);
    return;
  }
  Logging::info(prefix() + "] Starting download process...");
  setModelState(ModelState::downloading);
  try {
    const fs::path path = loader_->resolveModels(*downloader_, progressCallback);
    {
      platform::MutexLock lock(mutex_);
      modelPath_ = path;
    }
    setModelState(ModelState::downloaded);
    Logging::info(prefix() + "] Models downloaded to " + path.string());
  } catch (const std::exception& error) {
    // Returning to unloaded lets a later call retry, since any other state would make this method
    // skip the download.
    setModelState(ModelState::unloaded);
    Logging::error(prefix() + "] Failed to download models: " + error.what());
    throw;
  }
}

fs::path ModelManager::settledPath() const {
  // The path saved by the last download takes precedence over the loader's folder.
  if (auto path = modelPath()) return *path;
  if (auto folder = modelFolder()) return *folder;
  throw TallowError::invalidConfiguration(
      "No model path available. Call downloadModels() first, or provide modelFolder.");
}

void ModelManager::prewarmModels() {
  std::lock_guard operation(operationMutex_);
  loadLocked(true);
}

void ModelManager::loadModels() {
  std::lock_guard operation(operationMutex_);
  loadLocked(false);
}

// Call with operationMutex_ held. From unloaded, a prewarm passes through downloading, downloaded
// and prewarming to prewarmed; a later load continues through loading to loaded.
void ModelManager::loadLocked(bool prewarm) {
  if (modelState() == ModelState::unloaded) downloadLocked({});
  const fs::path path = settledPath();
  // Read after the possible download, which changes the state; a value taken earlier would still
  // say unloaded and be refused below.
  const ModelState state = modelState();
  if (prewarm) {
    if (state == ModelState::prewarmed) {
      Logging::debug(prefix() + "] Models already prewarmed, skipping");
      return;
    }
    // Prewarming is accepted only from downloaded, so calling it on loaded models throws instead
    // of skipping.
    if (state != ModelState::downloaded) {
      throw TallowError::invalidConfiguration("Cannot prewarm in state: " + description(state));
    }
  } else {
    if (state == ModelState::loaded) {
      Logging::debug(prefix() + "] Models already loaded, skipping");
      return;
    }
    if (state != ModelState::downloaded && state != ModelState::prewarmed) {
      throw TallowError::invalidConfiguration("Cannot load in state: " + description(state));
    }
  }
  setModelState(prewarm ? ModelState::prewarming : ModelState::loading);
  try {
    loader_->load(path, prewarm);
  } catch (const std::exception& error) {
    // A failed load drops back to unloaded even from prewarmed, so the next attempt starts with
    // the download step again.
    setModelState(ModelState::unloaded);
    Logging::error(prefix() + (prewarm ? "] Failed to prewarm models: " : "] Failed to load models: ") +
                   error.what());
    throw;
  }
  setModelState(prewarm ? ModelState::prewarmed : ModelState::loaded);
  Logging::info(prefix() + (prewarm ? "] Models prewarmed successfully" : "] Models loaded successfully"));
}

void ModelManager::unloadModels() {
  std::lock_guard operation(operationMutex_);
  const ModelState state = modelState();
  // Models that are merely downloaded have nothing to unload, so the call returns and their state
  // stays as it is.
  if (state != ModelState::loaded && state != ModelState::prewarmed) return;
  setModelState(ModelState::unloading);
  loader_->unload();
  // The saved path is kept, but the unloaded state sends the next load through downloadLocked,
  // which sets it anew.
  setModelState(ModelState::unloaded);
}

}  // namespace tallow
