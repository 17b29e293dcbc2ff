// The application's one central object on the main thread. Every piece of dictation state
// a window, page, menu or the overlay shows is an observable property here; the services
// it works through are its ControllerServices, and it owns the stores, the preferences,
// the windows and the delivery road (TranscriptDelivery). Built and started once by the
// application delegate in the menu-bar mode; the self-test builds its own over in-memory
// storages and doubles.
//
// Thread-compatible: every member is used on the main thread. Work from other threads
// reaches it through `mainLoop->post` and is dropped once the controller is gone.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quedra/capture/InputDevice.hpp"
#include "Quedra/capture/MicrophoneAccess.hpp"
#include "Quedra/capture/MicrophoneChoice.hpp"
#include "Quedra/capture/MicrophoneFallback.hpp"
#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/delivery/DeliveryDependencies.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/shortcuts/ShortcutGesture.hpp"
#include "Quedra/shortcuts/ShortcutProblem.hpp"
#include "Quedra/stores/NormalizationDiagnostic.hpp"
#include "Quedra/stores/ReleaseNotes.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"
#include "Quedra/system/MemoryReading.hpp"
#include "Quedra/windows/NavigationStore.hpp"
#include "Quedra/windows/WindowPresentation.hpp"
#include "platform/core/Clock.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Signal.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class AudioRecording;
class BackgroundWork;
class CancellableTask;
class HistoryStorage;
class HotKey;
class HistoryStore;
struct HomeState;
class InputDevices;
class InstanceOwnership;
class MainLoop;
class MainWindow;
class MemorySampler;
class Menu;
struct MenuItem;
class MicrophonePreference;
class ModelLoading;
class OverlayPanel;
class ShortcutRegistrar;
class StatsStorage;
class StatsStore;
class StatusItem;
class StatusMenuBuilder;
class TextNormalizing;
class Timer;
class TranscriptionEngine;
class LivePreview;
class TypingSpeedPreference;
class Updater;
class UserInterface;
class VocabularyStore;

class Controller : public ControllerServices {
 public:
  using Phase = ControllerPhase;

  // Marks a delivery as the completion of a fresh dictation (not a re-paste).
  using NewDictation = TranscriptDelivery::NewDictation;
  // One transcript to deliver and what to tell when it is done.
  using DeliveryRequest = TranscriptDelivery::Request;

  // Reads the user defaults and builds the stores and preferences over the production
  // services (which a test harness replaces afterwards). Absent storages mean the
  // production files, or in-memory storages under the "--self-test" switch. Never throws.
  Controller(std::shared_ptr<HistoryStorage> historyStorage, std::shared_ptr<StatsStorage> statsStorage,
             std::shared_ptr<Updater> updater);
  ~Controller();
  Controller(const Controller&) = delete;
  Controller& operator=(const Controller&) = delete;

  // Keeps the held instance lock for the controller's life, brings up the status item and
  // its menu, the shortcut, start at login and the saved model (or the main window).
  void start(std::shared_ptr<InstanceOwnership> ownership);

  // Stops and discards whatever belongs to the current recording, ignoring errors.
  void cleanRecording();

  // Makes `store` the vocabulary the pages show (the self-test installs a scratch store).
  void replaceVocabulary(std::shared_ptr<VocabularyStore> store);

  HistoryStore& history() const { return *history_; }
  StatsStore& stats() const { return *stats_; }
  TypingSpeedPreference& typingSpeed() const { return *typingSpeed_; }

  // ---- Observable state -------------------------------------------------------------
  // Announced to `changed` after any of the properties below is assigned.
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

  // ---- Status item and its menu (see StatusMenuBuilder) -----------------------------
  void updateStatusItem();
  std::shared_ptr<Menu> makeMenu();
  void refreshMenuDerivedState(Menu& menu);
  void rebuildMicrophoneMenu(Menu& menu);
  void menuNeedsUpdate(Menu& menu);
  void microphoneItemChosen(MenuItem& item);
  void chooseMicrophone(const MicrophoneChoice& choice);
  void refreshInputDevices();
  // Text of the newest history entry, if any.
  std::optional<std::string> newestTranscript() const;
  // The menu built by `start`; nullptr before.
  std::shared_ptr<Menu> statusMenu() const { return statusMenu_; }
  MicrophonePreference& microphoneChoice() { return *microphoneChoice_; }

  // ---- Windows and overlay -----------------------------------------------------------
  void showSettings();
  void showSettingsPage();
  void showOverlay();
  void fitOverlaySoon();
  void hideOverlaySoon();
  void toggleSidebar();
  void windowWillClose();
  MainWindow* settingsWindow() const { return settingsWindow_.get(); }
  OverlayPanel* overlay() const { return overlay_.get(); }

  // ---- Home state and permissions ----------------------------------------------------
  // A fresh snapshot of what the Home page shows.
  HomeState homeState() const;
  void refreshPermissions();
  // Asks for the microphone (or opens the desktop's sound settings after a refusal), then
  // re-reads the permissions and calls `done`.
  void requestMicrophoneFromHome(std::function<void()> done = {});
  void openAccessibilitySettings();

  // ---- Start at login ----------------------------------------------------------------
  void registerLaunchAtLoginOnFirstLaunch();
  void attemptLaunchAtLogin(bool enabled);

  // ---- Shortcut ----------------------------------------------------------------------
  // Makes `hotKey` the controller's hot key and connects its callbacks (the constructor
  // installs one over the X server; tests install one over a scripted grabber).
  void installHotKey(std::shared_ptr<HotKey> hotKey);
  HotKey& hotkey() const { return *hotkey_; }
  void registerShortcutAtLaunch();
  void setShortcut(const Shortcut& shortcut);
  void chooseAnotherShortcut();

  // ---- Dictation cycle ---------------------------------------------------------------
  void shortcutPressed();
  void shortcutReleased();
  void toggle();
  bool startDictation();
  void beginRecording();
  void recordingTick(platform::Date now);
  void cancelRecording();
  void recordingFailed(std::exception_ptr error, const std::filesystem::path& url);
  void startPreview(const std::shared_ptr<AudioRecording>& recording);
  void endPreview();

  // ---- Transcription and completion --------------------------------------------------
  void stopRecording();
  void emitNormalizationDiagnostic(const std::string& category);

  // ---- Delivery ----------------------------------------------------------------------
  // Puts the request's text on the clipboard, pastes it when automatic paste is on or a
  // paste was requested, sets the status, records a new dictation, and then calls the
  // request's `done` with the outcome (nullopt when no paste was attempted). Once the
  // request's task is cancelled the status is left alone. Main thread; may finish in a
  // later turn (the wait for modifier keys).
  void deliverTranscript(DeliveryRequest request);
  void pasteLastTranscript();
  void deliverPasteLast(std::shared_ptr<CancellableTask> task, std::function<void()> done);

  // ---- Model loading (see ModelLoading) ----------------------------------------------
  void loadModel();

  // ---- Updates and quitting ----------------------------------------------------------
  void checkForUpdates();
  void quit();

  // ---- Memory sampling (see MemorySampler) -------------------------------------------
  bool isMemorySamplingDue() const;
  void updateMemorySampling();
  void stopMemorySampling();
  void sampleMemory();
  void startMemoryBench(std::optional<double> closeWindowAfterSeconds);
  bool isSamplingMemory() const;

  // ---- Internal state visible to tests and the self-test -----------------------------
  bool livePreviewEnabled() const { return livePreviewEnabled_; }
  const std::optional<std::filesystem::path>& recordingURL() const { return recordingURL_; }
  const std::shared_ptr<InstanceOwnership>& ownership() const { return ownership_; }
  const ShortcutGesture& shortcutGesture() const { return shortcutGesture_; }
  const std::shared_ptr<AudioRecording>& recording() const { return recording_; }
  const std::shared_ptr<CancellableTask>& transcriptionTask() const { return transcriptionTask_; }
  const std::shared_ptr<CancellableTask>& pasteLastTask() const { return pasteLastTask_; }
  float peak() const { return peak_; }
  platform::Date startedAt() const { return startedAt_; }

 private:
  struct CaptureAttempt;

  // Runs `work` on the background and then `then` with its result (or its exception) on
  // the main thread, unless this controller is gone by then.
  template <typename T>
  void offMainThread(std::function<T()> work,
                     std::function<void(Controller&, std::optional<T>, std::exception_ptr)> then);
  ShortcutRegistrar& registrar();
  void startCapture(std::shared_ptr<CaptureAttempt> attempt);
  void captureStartFailed(std::shared_ptr<CaptureAttempt> attempt, std::exception_ptr error);
  void captureStarted(const CaptureAttempt& attempt, std::shared_ptr<AudioRecording> recording);
  // One recording on its way to text: the task it belongs to, its temporary file (removed
  // when the work ends), its length in seconds and when its transcription began.
  struct Transcription {
    std::shared_ptr<CancellableTask> task;
    std::filesystem::path url;
    double duration = 0;
    platform::Date start{};
  };
  void transcribe(Transcription job);
  void transcribed(const Transcription& job, std::optional<std::string> text, std::exception_ptr error);
  void finishTranscription(const std::shared_ptr<CancellableTask>& task, const std::filesystem::path& url);
  // Runs `work` with this controller unless it has been destroyed meanwhile.
  std::function<void()> weakly(std::function<void(Controller&)> work);
  // The status menu's builder over this controller's state and actions.
  std::unique_ptr<StatusMenuBuilder> makeMenuBuilder();
  void phaseDidChange();
  // The constructor's steps: the stored settings, the stores, the observers that save.
  void readSettings();
  void openStores(bool selfTest, std::shared_ptr<HistoryStorage> historyStorage,
                  std::shared_ptr<StatsStorage> statsStorage);
  void observeProperties();

  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);

  bool livePreviewEnabled_ = false;
  std::shared_ptr<InstanceOwnership> ownership_;

  std::shared_ptr<HotKey> hotkey_;
  ShortcutGesture shortcutGesture_;
  std::shared_ptr<AudioRecording> recording_;
  std::optional<std::filesystem::path> recordingURL_;
  std::unique_ptr<Timer> timer_;
  platform::Date startedAt_;
  float peak_ = -160;
  std::unique_ptr<LivePreview> preview_;
  std::optional<platform::Uuid> previewSession_;
  std::shared_ptr<CancellableTask> transcriptionTask_;
  std::shared_ptr<CancellableTask> pasteLastTask_;

  std::unique_ptr<StatusItem> statusItem_;
  std::shared_ptr<Menu> statusMenu_;
  std::unique_ptr<MainWindow> settingsWindow_;
  std::unique_ptr<OverlayPanel> overlay_;
  std::unique_ptr<Timer> dismissTask_;

  std::unique_ptr<HistoryStore> history_;
  std::unique_ptr<StatsStore> stats_;
  std::unique_ptr<TypingSpeedPreference> typingSpeed_;
  std::unique_ptr<MicrophonePreference> microphoneChoice_;
  // After the stores, which it records into.
  std::unique_ptr<TranscriptDelivery> transcriptDelivery_;
  // Last, so they go first: they read the window, the stores and the properties above.
  std::unique_ptr<MemorySampler> memory_;
  std::unique_ptr<StatusMenuBuilder> menuBuilder_;
  std::unique_ptr<ModelLoading> modelLoading_;
};

}  // namespace quedra
