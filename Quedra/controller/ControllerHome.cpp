// What the Home page reads: the snapshot of the controller's state and the newest
// transcript.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/stores/HistoryStore.hpp"

namespace quedra {

std::optional<std::string> Controller::newestTranscript() const {
  // The store may be absent, and front() on an empty list is undefined, so both cases return
  // nullopt first.
  if (!history_ || history_->entries().empty()) return std::nullopt;
  return history_->entries().front().text;
}

HomeState Controller::homeState() const {
  HomeState state;
  state.microphone = microphone();
  state.accessibilityTrusted = accessibilityTrusted();
  // A load drops the engine before it starts, so the phase has to be asked first. With neither a
  // load nor an engine, state.model keeps its default.
  if (phase() == Phase::loading)
    state.model = HomeState::Loading{model(), loadProgress()};
  else if (engine)
    state.model = HomeState::Loaded{loadedModel()};
  state.shortcut = shortcut().displayLabel();
  if (shortcutProblem()) state.shortcutProblem = shortcutProblem()->message();
  state.newestTranscript = newestTranscript();
  state.whatsNew = releaseNotes;
  state.launchAtLogin = launchAtLogin();
  state.launchAtLoginMessage = launchAtLoginMessage();
  return state;
}

}  // namespace quedra
