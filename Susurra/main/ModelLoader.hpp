// Model setup, loading, prewarming and unloading for one Whisper main object: finds or
// downloads the model folder, loads the three model stages from it and then the tokenizer,
// and moves the model state through its steps.
//
// Loads and unloads run one at a time per object (the caller's contract); `loadIfNeeded`
// may be called from several transcriptions at once and loads once.
#pragma once

#include <optional>
#include <string>

#include "Susurra/main/ModelCatalog.hpp"
#include "Susurra/main/SusurraConfig.hpp"
#include "platform/core/Mutex.hpp"

namespace susurra {

class SusurraState;
class SusurraStages;
class SusurraSteps;

class ModelLoader {
 public:
  // All three are borrowed for the loader's lifetime; `steps` is the main object, through
  // which loading reaches the tokenizer step and on-demand loading the loading step.
  ModelLoader(SusurraState& state, SusurraStages& stages, SusurraSteps& steps);
  ModelLoader(const ModelLoader&) = delete;
  ModelLoader& operator=(const ModelLoader&) = delete;

  // How the configuration reaches the model hub.
  static ModelCatalog::HubAccess hubAccess(const SusurraConfig& config);

  // Sets the model folder: the given one, or the repository's variant downloaded when
  // `download` is set. Throws WhisperError(modelsUnavailable) "Model not found. ..." when
  // the download fails; the folder is unchanged then.
  void setup(const std::optional<std::string>& model, const ModelCatalog::HubAccess& hub,
             const std::optional<std::string>& modelFolder, bool download);
  // Loads the three stages from the model folder (prewarm mode: loads and drops each), then
  // the tokenizer. On failure every stage is released, the state returns to `unloaded` and
  // the error is rethrown.
  void load(bool prewarmMode);
  // Loads the models through the main object unless they are loaded.
  void loadIfNeeded();
  // Reads the tokenizer for the loaded variant unless one is set. Throws
  // WhisperError(tokenizerUnavailable) when the stages cannot tell the variant.
  void loadTokenizer();
  void unload();

 private:
  void unloadStages();

  SusurraState& state_;
  SusurraStages& stages_;
  SusurraSteps& steps_;
  // Held while a transcription loads models on demand, so that the inputs of one batch
  // neither load them several times nor see a half-loaded object.
  platform::Mutex onDemandLoadMutex_;
};

}  // namespace susurra
