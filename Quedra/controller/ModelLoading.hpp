// Loading the selected model: one guarded operation with its own phase, the status and
// progress shown while the loader works on the background, and on success the engine
// installed and the model and language saved. The previous engine is released before the
// load starts, so two models are never held at once; when the new model fails to download,
// convert or load, the previous one (still on this computer) is selected and loaded again.
// Results that arrive once this object is gone change nothing.
//
// Thread-compatible: used on the main thread only; the loader's reports from other
// threads are posted to the main loop.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/ModelLoadFailure.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"

namespace quedra {

class TranscriptionEngine;

class ModelLoading {
 public:
  // What the load reads and writes of its owner; every part must outlive this object. The
  // services (the model loader, the background and the main loop) are read at each load.
  struct Context {
    const ControllerServices& services;
    Observable<ControllerPhase>& phase;
    Observable<std::string>& status;
    // The id to load, trimmed of white space; set back to the previous model after a failed switch.
    Observable<std::string>& model;
    // Saved with the model on success.
    const Observable<std::string>& language;
    // Named in the ready status.
    const Observable<Shortcut>& shortcut;
    // The id of the engine in `engine`; empty while none is loaded.
    Observable<std::string>& loadedModel;
    // 0...1 while the loader reports fractions; nullopt otherwise.
    Observable<std::optional<double>>& loadProgress;
    // The failed load, until the next load starts (bringing the previous model back keeps it).
    Observable<std::optional<ModelLoadFailure>>& loadFailure;
    std::shared_ptr<TranscriptionEngine>& engine;
  };

  explicit ModelLoading(Context context);
  ~ModelLoading();
  ModelLoading(const ModelLoading&) = delete;
  ModelLoading& operator=(const ModelLoading&) = delete;

  // Starts loading the model named by `model` when idle; does nothing otherwise. A blank
  // or no longer offered id only sets the status. Ends in a later turn of the main loop
  // with the phase idle again and the ready or failure status; a failure is also kept in
  // `loadFailure` with the model it belongs to. A failure while another model was loaded
  // selects that one and loads it again (it is on this computer), keeping the failure.
  void load();
  // The same with the model's files made again first (the loaded engine says it needs
  // that); does nothing without a reconverter or while not idle. When that fails, the
  // present files (which stay whole) are loaded again.
  void convertAgain();

 private:
  // `restoring`: bringing back the model loaded before a failed switch; `reconverting`: the
  // loader converts the loaded model's files again.
  void start(const ControllerServices::ModelLoader& loader, bool restoring = false,
             bool reconverting = false);
  // `restoreTo`: the model to load again when this load fails; empty for none.
  void loaded(const std::string& id, const std::string& restoreTo, bool restoring, bool onComputer,
              std::optional<std::shared_ptr<TranscriptionEngine>> engine, std::exception_ptr error);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
};

}  // namespace quedra
