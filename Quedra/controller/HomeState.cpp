/*
 * Derives the Home page's readiness, its texts and the checklist from one snapshot, without
 * changing it. Readiness is decided in a single place and the one-line text is chosen from that
 * result, so the two cannot disagree. The checklist is judged separately from the raw fields and
 * can still have open items while readiness says ready.
 */
#include "Quedra/controller/HomeState.hpp"

#include "Quedra/speech/SupportedModels.hpp"

namespace quedra {

std::string modelDisplayName(const std::string& id) {
  const auto model = SupportedModels::model(id);
  if (!model) return id;
  return model->title.substr(0, model->title.find(" \u00B7 "));
}

HomeState::Readiness HomeState::readiness() const {
  // Loading is tested first, so a microphone or shortcut problem stays hidden until the model is
  // loaded.
  if (const auto* loading = std::get_if<Loading>(&model))
    return Preparing{modelDisplayName(loading->id), loading->fraction};
  const auto* loaded = std::get_if<Loaded>(&model);
  if (!loaded) return NoModelLoaded{};
  // Only a denied or unavailable microphone stops here; one not asked for yet can still lead to
  // ready.
  if (microphone == MicrophoneAccess::denied) return MicrophoneOff{};
  if (microphone == MicrophoneAccess::unavailable) return SoundServerAway{};
  if (shortcutProblem) return ShortcutUnavailable{*shortcutProblem};
  return Ready{modelDisplayName(loaded->id), shortcut};
}

std::string HomeState::readinessLine() const {
  // The pointers taken below point into this local, so it has to live until the text is built.
  const Readiness state = readiness();
  if (const auto* ready = std::get_if<Ready>(&state))
    return "Ready \u00B7 " + ready->model + " \u00B7 " + ready->shortcut + " to dictate";
  if (const auto* preparing = std::get_if<Preparing>(&state))
    return "Preparing " + preparing->model + "\u2026";
  if (const auto* problem = std::get_if<ShortcutUnavailable>(&state)) return problem->text;
  if (std::holds_alternative<NoModelLoaded>(state)) return "No model loaded \u00B7 choose one on Models";
  if (std::holds_alternative<SoundServerAway>(state))
    return "The sound server is not answering \u00B7 dictation resumes once it is back";
  return "Microphone access is off \u00B7 allow it below";
}

std::optional<std::string> HomeState::switchNotice() const {
  if (!failedModel) return std::nullopt;
  const std::string failed = modelDisplayName(*failedModel) + " could not be loaded \u00B7 ";
  // The notice needs a model other than the failed one: if A failed and B is loaded, B "is in use
  // again". With no model, or with A itself loading, there is no notice.
  if (const auto* loaded = std::get_if<Loaded>(&model); loaded && loaded->id != *failedModel)
    return failed + modelDisplayName(loaded->id) + " is in use again";
  if (const auto* loading = std::get_if<Loading>(&model); loading && loading->id != *failedModel)
    return failed + "bringing back " + modelDisplayName(loading->id);
  return std::nullopt;
}

bool HomeState::isDone(Item item) const {
  switch (item) {
    case Item::microphone:
      // Stricter than `readiness`: a microphone not asked for yet leaves the item open.
      return microphone == MicrophoneAccess::granted;
    case Item::accessibility:
      return accessibilityTrusted;
    case Item::model:
      // A model on disk that nobody chose is not ready to dictate: the item offers Models.
      return std::holds_alternative<Loaded>(model);
    case Item::firstDictation:
      return newestTranscript.has_value();
  }
  return false;
}

bool HomeState::showsChecklist() const {
  for (Item item : kItems)
    if (!isDone(item)) return true;
  return false;
}

std::string itemTitle(HomeState::Item item) {
  switch (item) {
    case HomeState::Item::microphone:
      return "Microphone access";
    case HomeState::Item::accessibility:
      return "Keystrokes for automatic paste";
    case HomeState::Item::model:
      return "Model chosen";
    case HomeState::Item::firstDictation:
      return "First dictation completed";
  }
  return {};
}

}  // namespace quedra
