// The value snapshot the Home page draws from, with its one-line readiness.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "Quedra/capture/MicrophoneAccess.hpp"
#include "Quedra/stores/ReleaseNotes.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"

namespace quedra {

struct HomeState {
  struct Loading {
    std::string id;
    std::optional<double> fraction;  // 0...1
    friend bool operator==(const Loading&, const Loading&) = default;
  };
  struct Loaded {
    std::string id;
    friend bool operator==(const Loaded&, const Loaded&) = default;
  };
  struct NoModel {
    friend bool operator==(const NoModel&, const NoModel&) = default;
  };
  using Model = std::variant<Loading, Loaded, NoModel>;

  MicrophoneAccess microphone = MicrophoneAccess::notAsked;
  bool accessibilityTrusted = false;
  Model model = NoModel{};
  std::string shortcut;
  std::optional<std::string> shortcutProblem;
  std::optional<std::string> newestTranscript;
  std::optional<ReleaseNotes> whatsNew;
  LaunchAtLoginState launchAtLogin = LaunchAtLoginState::off;
  std::optional<std::string> launchAtLoginMessage;

  // "Preparing <model>…", "No model loaded · choose one on Models", "Microphone access is
  // off · allow it below", the shortcut problem, or "Ready · <model> · <shortcut> to
  // dictate", the first that applies in that order.
  std::string readiness() const;

  friend bool operator==(const HomeState&, const HomeState&) = default;
};

// The title of the supported model with `id` up to its first " · ", or the id itself.
std::string modelDisplayName(const std::string& id);

}  // namespace quedra
