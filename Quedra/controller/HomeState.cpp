#include "Quedra/controller/HomeState.hpp"

#include "Quedra/speech/SupportedModels.hpp"

namespace quedra {

std::string modelDisplayName(const std::string& id) {
  const auto model = SupportedModels::model(id);
  if (!model) return id;
  return model->title.substr(0, model->title.find(" \u00B7 "));
}

std::string HomeState::readiness() const {
  if (const auto* loading = std::get_if<Loading>(&model))
    return "Preparing " + modelDisplayName(loading->id) + "\u2026";
  const auto* loaded = std::get_if<Loaded>(&model);
  if (!loaded) return "No model loaded \u00B7 choose one on Models";
  if (microphone == MicrophoneAccess::denied) return "Microphone access is off \u00B7 allow it below";
  if (shortcutProblem) return *shortcutProblem;
  return "Ready \u00B7 " + modelDisplayName(loaded->id) + " \u00B7 " + shortcut + " to dictate";
}

}  // namespace quedra
