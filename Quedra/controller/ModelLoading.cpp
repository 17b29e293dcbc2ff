#include "Quedra/controller/ModelLoading.hpp"

#include <exception>
#include <functional>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/ErrorText.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/detail/OffMainThread.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/core/UserDefaults.hpp"

namespace quedra {

ModelLoading::ModelLoading(Context context) : context_(context) {}

ModelLoading::~ModelLoading() = default;

void ModelLoading::load() { start(context_.services.modelLoader); }

void ModelLoading::convertAgain() {
  if (context_.services.modelReconverter) start(context_.services.modelReconverter, false, true);
}

void ModelLoading::start(const ControllerServices::ModelLoader& loader, bool restoring, bool reconverting) {
  auto& phase = context_.phase;
  auto& status = context_.status;
  // A load, a dictation or a microphone request is in progress.
  if (phase() != ControllerPhase::idle) return;
  const std::string id(platform::unicode::trimWhitespace(context_.model()));
  if (id.empty()) {
    phase.set(ControllerPhase::idle);
    status.set("Enter a model name.");
    return;
  }
  if (!SupportedModels::isSupported(id)) {
    phase.set(ControllerPhase::idle);
    status.set("\u201C" + id + "\u201D is no longer offered. Choose a supported model below.");
    return;
  }
  phase.set(ControllerPhase::loading);
  // The previous engine goes before the new one loads: two models are never held at once.
  // What to load again should this load fail: the model used until now when this is
  // another, or this one's present files when converting them again fails.
  const std::string loadedBefore = context_.engine ? context_.loadedModel() : std::string();
  const std::string restoreTo = loadedBefore == id && !reconverting ? std::string() : loadedBefore;
  context_.engine.reset();
  context_.loadedModel.set("");
  context_.loadProgress.set(std::nullopt);
  if (!restoring) context_.loadFailure.set(std::nullopt);
  status.set(restoring ? "Bringing back " + modelDisplayName(id) + "\u2026"
                       : "Preparing model\u2026 first use needs a download");

  // The loader reports from its own threads; reports that arrive once the load has ended
  // are dropped by the phase test.
  const auto& services = context_.services;
  auto onMain = [loop = services.mainLoop, alive = std::weak_ptr<bool>(lifetime_),
                 this](std::function<void(Context&)> work) {
    loop->post([alive, this, work = std::move(work)] {
      if (alive.lock() && context_.phase() == ControllerPhase::loading) work(context_);
    });
  };
  auto progress = [onMain](const std::string& text) {
    onMain([text](Context& c) {
      if (text != c.status()) c.status.set(text);
    });
  };
  auto fraction = [onMain](double value) { onMain([value](Context& c) { c.loadProgress.set(value); }); };
  detail::offMainThread<std::shared_ptr<TranscriptionEngine>>(
      *services.background, services.mainLoop,
      [loader, id, progress, fraction] { return loader(id, progress, fraction); },
      [alive = std::weak_ptr<bool>(lifetime_), this, id, restoreTo, restoring,
       onComputer = LocalSpeech::isCached(id)](std::optional<std::shared_ptr<TranscriptionEngine>> engine,
                                               std::exception_ptr error) {
        if (alive.lock()) loaded(id, restoreTo, restoring, onComputer, std::move(engine), error);
      });
}

void ModelLoading::loaded(const std::string& id, const std::string& restoreTo, bool restoring,
                          bool onComputer, std::optional<std::shared_ptr<TranscriptionEngine>> engine,
                          std::exception_ptr error) {
  if (error) {
    const std::string reason = errorText(error);
    // The failed switch is what the pages show, not a failure of the model brought back.
    if (!restoring) context_.loadFailure.set(ModelLoadFailure{id, reason, onComputer});
    context_.status.set("Model failed: " + reason);
    context_.loadProgress.set(std::nullopt);
    context_.phase.set(ControllerPhase::idle);
    // The model used until now is still on this computer: dictation goes on with it.
    if (!restoring && !restoreTo.empty() && SupportedModels::isSupported(restoreTo) &&
        LocalSpeech::isCached(restoreTo)) {
      context_.model.set(restoreTo);
      start(context_.services.modelLoader, true);
    }
    return;
  }
  context_.engine = *engine;
  context_.loadedModel.set(id);
  auto& defaults = platform::UserDefaults::standard();
  defaults.set("model", id);
  defaults.set("language", context_.language());
  context_.status.set("Ready \u00B7 " + context_.shortcut().displayLabel() + " to dictate");
  context_.loadProgress.set(std::nullopt);
  context_.phase.set(ControllerPhase::idle);
}

}  // namespace quedra
