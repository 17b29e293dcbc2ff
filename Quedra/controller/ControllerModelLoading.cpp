// Loading the selected model: one guarded operation with its own phase, progress shown
// while the loader works on the background, and the engine installed on success.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/ErrorText.hpp"
#include "Quedra/controller/detail/OffMainThread.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra {

void Controller::loadModel() {
  // A load, a dictation or a microphone request is in progress.
  if (phase() != Phase::idle) return;
  const std::string id(platform::unicode::trimWhitespace(model()));
  if (id.empty()) {
    phase.set(Phase::idle);
    status.set("Enter a model name.");
    return;
  }
  if (!SupportedModels::isSupported(id)) {
    phase.set(Phase::idle);
    status.set("\u201C" + id + "\u201D is no longer offered. Choose a supported model below.");
    return;
  }
  phase.set(Phase::loading);
  // The previous engine goes before the new one loads: two models are never held at once.
  engine.reset();
  loadedModel.set("");
  loadProgress.set(std::nullopt);
  status.set("Preparing model\u2026 first use needs a download");

  // The loader reports from its own threads; reports that arrive once the load has ended
  // are dropped by the phase test.
  auto onMain = [loop = mainLoop, alive = std::weak_ptr<bool>(lifetime_),
                 this](std::function<void(Controller&)> work) {
    loop->post([alive, this, work = std::move(work)] {
      if (alive.lock() && phase() == Phase::loading) work(*this);
    });
  };
  auto progress = [onMain](const std::string& text) {
    onMain([text](Controller& c) {
      if (text != c.status()) c.status.set(text);
    });
  };
  auto fraction = [onMain](double value) { onMain([value](Controller& c) { c.loadProgress.set(value); }); };
  offMainThread<std::shared_ptr<TranscriptionEngine>>(
      [loader = modelLoader, id, progress, fraction] { return loader(id, progress, fraction); },
      [id](Controller& c, std::optional<std::shared_ptr<TranscriptionEngine>> loaded,
           std::exception_ptr error) {
        if (error) {
          c.status.set("Model failed: " + errorText(error));
        } else {
          c.engine = *loaded;
          c.loadedModel.set(id);
          auto& defaults = platform::UserDefaults::standard();
          defaults.set("model", id);
          defaults.set("language", c.language());
          c.status.set("Ready \u00B7 " + c.shortcut().displayLabel() + " to dictate");
        }
        c.loadProgress.set(std::nullopt);
        c.phase.set(Phase::idle);
      });
}

}  // namespace quedra
