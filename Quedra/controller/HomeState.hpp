// The value snapshot the Home page draws from: the typed readiness with its one-line text
// and the four-item set-up checklist. A plain value; every member is a pure function of
// the snapshot. Built by Controller::homeState on the main thread.
#pragma once

#include <array>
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
    std::optional<double> fraction;  // 0...1, absent until the loader reports one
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

  // Whether the user can dictate now, and if not, the first thing missing.
  struct Ready {
    std::string model;     // display name
    std::string shortcut;  // label
    friend bool operator==(const Ready&, const Ready&) = default;
  };
  struct Preparing {
    std::string model;
    std::optional<double> fraction;
    friend bool operator==(const Preparing&, const Preparing&) = default;
  };
  struct ShortcutUnavailable {
    std::string text;
    friend bool operator==(const ShortcutUnavailable&, const ShortcutUnavailable&) = default;
  };
  struct NoModelLoaded {
    friend bool operator==(const NoModelLoaded&, const NoModelLoaded&) = default;
  };
  struct MicrophoneOff {
    friend bool operator==(const MicrophoneOff&, const MicrophoneOff&) = default;
  };
  // No sound server answered when last asked; not a refusal.
  struct SoundServerAway {
    friend bool operator==(const SoundServerAway&, const SoundServerAway&) = default;
  };
  using Readiness =
      std::variant<Ready, Preparing, ShortcutUnavailable, NoModelLoaded, MicrophoneOff, SoundServerAway>;

  // The set-up checklist's items, in the order the page lists them.
  enum class Item { microphone, accessibility, model, firstDictation };
  static constexpr std::array<Item, 4> kItems{Item::microphone, Item::accessibility, Item::model,
                                              Item::firstDictation};

  MicrophoneAccess microphone = MicrophoneAccess::notAsked;
  bool accessibilityTrusted = false;
  Model model = NoModel{};
  std::string shortcut;
  std::optional<std::string> shortcutProblem;
  std::optional<std::string> newestTranscript;
  std::optional<ReleaseNotes> whatsNew;
  LaunchAtLoginState launchAtLogin = LaunchAtLoginState::off;
  std::optional<std::string> launchAtLoginMessage;
  // What a store could not save or found damaged (storageNotice), shown under the status.
  std::optional<std::string> storageNotice;
  // The model whose download, conversion or load failed last, until the next load starts.
  std::optional<std::string> failedModel;

  // The first that applies: a loading model is preparing; no model; a denied microphone;
  // no sound server; a shortcut problem; otherwise ready.
  Readiness readiness() const;
  // "Ready · <model> · <shortcut> to dictate", "Preparing <model>…", the problem text,
  // "No model loaded · choose one on Models", "Microphone access is off · allow it below" or
  // "The sound server is not answering · dictation resumes once it is back".
  std::string readinessLine() const;
  // Under the readiness line after a failed switch, while the model used before it is back
  // or coming back: "<failed> could not be loaded · <model> is in use again" or "… ·
  // bringing back <model>"; nullopt otherwise.
  std::optional<std::string> switchNotice() const;
  bool isDone(Item item) const;
  // True while at least one item is not done.
  bool showsChecklist() const;

  friend bool operator==(const HomeState&, const HomeState&) = default;
};

// The title of the supported model with `id` up to its first " · ", or the id itself.
std::string modelDisplayName(const std::string& id);

// The checklist row's title: "Microphone access", "Keystrokes for automatic paste",
// "Model chosen", "First dictation completed". The model item is done once a model is loaded,
// not when one is on disk.
std::string itemTitle(HomeState::Item item);

}  // namespace quedra
