// The application's one central object on the main thread, and the small owner of its
// parts. Every piece of dictation state a window, page, menu or the overlay shows is an
// observable property here; the services everything works through are its
// ControllerServices. Each concern is a part of its own, reached through an accessor:
// the dictation cycle, the transcription, the delivery road, Paste Last, the model
// loading, the windows, the global shortcut, the status menu, the microphone selection,
// the permissions, start at login and memory sampling. Built and started once by the
// application delegate in the tray mode; the self-test builds its own over in-memory
// storages and doubles.
//
// Thread-compatible: every member is used on the main thread. Work from other threads
// reaches it through `mainLoop->post` and is dropped once its part is gone.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/InputDevice.hpp"
#include "Quedra/capture/MicrophoneAccess.hpp"
#include "Quedra/capture/MicrophoneFallback.hpp"
#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/ModelLoadFailure.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/shortcuts/ShortcutProblem.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"
#include "Quedra/system/MemoryReading.hpp"
#include "Quedra/windows/NavigationStore.hpp"
#include "platform/core/DefaultsValue.hpp"
#include "platform/core/Signal.hpp"

namespace quedra {

class DictationCycle;
class DictationPreview;
class GlobalShortcut;
class HistoryStorage;
class HistoryStore;
struct HomeState;
class InstanceOwnership;
class MemorySampler;
class MicrophoneSelection;
class ModelLoading;
class PasteLast;
class Permissions;
class StartAtLogin;
class StatsStorage;
class StatsStore;
class StatusMenu;
class Transcription;
class TranscriptionEngine;
class TypingSpeedPreference;
class Updater;
class VocabularyStore;
class WindowPresenter;

class Controller {
 public:
  using Phase = ControllerPhase;

  // Marks a delivery as the completion of a fresh dictation (not a re-paste).
  using NewDictation = TranscriptDelivery::NewDictation;
  // One transcript to deliver and what to tell when it is done.
  using DeliveryRequest = TranscriptDelivery::Request;

  // Reads the user defaults and builds the stores, the preferences and the parts over
  // the production services (which a test harness replaces afterwards). Absent storages
  // mean the production files, or in-memory storages under the "--self-test" switch.
  // Never throws.
  Controller(std::shared_ptr<HistoryStorage> historyStorage, std::shared_ptr<StatsStorage> statsStorage,
             std::shared_ptr<Updater> updater);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Keeps the held instance lock for the controller's life, brings up the status item and
  // its menu, the shortcut, start at login and the saved model (or the main window).
  void start(std::shared_ptr<InstanceOwnership> ownership);

  // Makes `store` the vocabulary the pages show (the self-test installs a scratch store).
  void replaceVocabulary(std::shared_ptr<VocabularyStore> store);

  // A fresh snapshot of what the Home page shows.
  HomeState homeState() const;
  // Text of the newest history entry, if any.
  std::optional<std::string> newestTranscript() const;

  // The menu actions that belong to no dictation.
  void checkForUpdates();
  void quit();

  // ---- Services and parts ------------------------------------------------------------
  // Replaced by test harnesses after construction; the parts read them at each step.
  ControllerServices& services() { return services_; }
  const ControllerServices& services() const { return services_; }
  HistoryStore& history() const { return *history_; }
  StatsStore& stats() const { return *stats_; }
  TypingSpeedPreference& typingSpeed() const { return *typingSpeed_; }
  DictationCycle& dictation() const { return *dictation_; }
  DictationPreview& preview() const { return *preview_; }
  Transcription& transcription() const { return *transcription_; }
  TranscriptDelivery& delivery() const { return *delivery_; }
  PasteLast& pasteLast() const { return *pasteLast_; }
  ModelLoading& models() const { return *models_; }
  WindowPresenter& windows() const { return *windows_; }
  GlobalShortcut& globalShortcut() const { return *globalShortcut_; }
  StatusMenu& statusMenu() const { return *statusMenu_; }
  MicrophoneSelection& microphones() const { return *microphones_; }
  Permissions& permissions() const { return *permissions_; }
  StartAtLogin& startAtLogin() const { return *startAtLogin_; }
  MemorySampler& memory() const { return *memory_; }
  const std::shared_ptr<InstanceOwnership>& ownership() const { return ownership_; }

  // ---- Observable state -------------------------------------------------------------
  // Announced to `changed` after any of the properties below is assigned, and when a
  // store's word on what it could not save changes (HomeState::storageNotice).
  platform::Signal<> changed;

  Observable<Phase> phase{Phase::idle, &changed};
  Observable<std::string> status{"Choose a model to get started", &changed};
  Observable<double> level{0, &changed};
  Observable<long> seconds{0, &changed};
  Observable<std::string> previewText{"", &changed};
  Observable<Shortcut> shortcut{Shortcut::defaultShortcut(), &changed};
  Observable<std::string> model{"", &changed};
  Observable<std::string> loadedModel{"", &changed};
  Observable<std::string> language{"", &changed};
  Observable<bool> autoPaste{true, &changed};
  Observable<bool> capturingShortcut{false, &changed};
  Observable<std::optional<ShortcutProblem>> shortcutProblem{std::nullopt, &changed};
  Observable<std::optional<MemoryReading>> appMemory{std::nullopt, &changed};
  Observable<std::optional<double>> loadProgress{std::nullopt, &changed};
  Observable<std::optional<ModelLoadFailure>> loadFailure{std::nullopt, &changed};
  Observable<std::vector<InputDevice>> connectedInputDevices{{}, &changed};
  Observable<std::optional<MicrophoneFallback>> microphoneFallback{std::nullopt, &changed};
  Observable<MicrophoneAccess> microphone{MicrophoneAccess::notAsked, &changed};
  Observable<bool> accessibilityTrusted{false, &changed};
  Observable<LaunchAtLoginState> launchAtLogin{LaunchAtLoginState::off, &changed};
  Observable<std::optional<std::string>> launchAtLoginMessage{std::nullopt, &changed};
  // The store the Vocabulary page shows.
  Observable<std::shared_ptr<VocabularyStore>> vocabulary{nullptr, &changed};

  // The engine of the loaded model; nullptr while none is loaded.
  std::shared_ptr<TranscriptionEngine> engine;

  NavigationStore navigation;

 private:
  // The constructor's steps: the stored settings, the stores, the parts, the observers.
  void readSettings();
  void openStores(bool selfTest, std::shared_ptr<HistoryStorage> historyStorage,
                  std::shared_ptr<StatsStorage> statsStorage);
  void makeParts(bool selfTest);
  void observeProperties();
  void phaseDidChange();
  // Writes one of the properties' settings.
  void saveSetting(std::string key, platform::DefaultsValue value);
  // Announces the shown vocabulary's save problems to `changed`, instead of the last one's.
  void watchVocabulary(const std::shared_ptr<VocabularyStore>& store);

  ControllerServices services_;
  std::shared_ptr<InstanceOwnership> ownership_;
  std::weak_ptr<VocabularyStore> watchedVocabulary_;
  int vocabularySubscription_ = 0;

  // Declared in the reverse order of their going: the parts that others refer to go
  // last; the windows go first, as their pages are views of the stores and the parts.
  std::unique_ptr<DictationCycle> dictation_;
  std::unique_ptr<GlobalShortcut> globalShortcut_;
  std::unique_ptr<StatusMenu> statusMenu_;
  std::unique_ptr<HistoryStore> history_;
  std::unique_ptr<StatsStore> stats_;
  std::unique_ptr<TypingSpeedPreference> typingSpeed_;
  std::unique_ptr<MicrophoneSelection> microphones_;
  std::unique_ptr<TranscriptDelivery> delivery_;
  std::unique_ptr<DictationPreview> preview_;
  std::unique_ptr<Transcription> transcription_;
  std::unique_ptr<PasteLast> pasteLast_;
  std::unique_ptr<Permissions> permissions_;
  std::unique_ptr<StartAtLogin> startAtLogin_;
  std::unique_ptr<MemorySampler> memory_;
  std::unique_ptr<ModelLoading> models_;
  std::unique_ptr<WindowPresenter> windows_;
};

}  // namespace quedra
