// Every long-lived service the controller works through: where the shortcut is saved, how
// models load and captures start, delivery's outside effects, the background and the main
// loop, the desktop's checks and openers, the windowing toolkit. `production` wires the
// real ones; a test harness replaces any of them after construction.
//
// Thread-compatible: a plain value, read and assigned on the main thread.
#pragma once

#include <sys/types.h>

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/capture/MicrophoneAccess.hpp"
#include "Quedra/delivery/DeliveryDependencies.hpp"
#include "Quedra/shortcuts/Shortcut.hpp"
#include "Quedra/stores/NormalizationDiagnostic.hpp"
#include "Quedra/stores/ReleaseNotes.hpp"
#include "Quedra/system/LaunchAtLoginService.hpp"
#include "Quedra/windows/WindowPresentation.hpp"
#include "platform/core/Clock.hpp"

namespace quedra {

class AudioRecording;
class BackgroundWork;
class InputDevices;
class MainLoop;
class ShortcutRegistrar;
class TextNormalizing;
class TranscriptionEngine;
class Updater;
class UserInterface;

struct ControllerServices {
  // Receives a capture's first failure, from any thread.
  using CaptureFailureHandler = std::function<void(std::exception_ptr error)>;
  // Starts recording into `file` from the device with the unique id, or from the system
  // default; blocks until the capture runs and throws when it cannot start.
  using CaptureStarter = std::function<std::shared_ptr<AudioRecording>(
      const std::optional<std::string>& device, const std::filesystem::path& file,
      CaptureFailureHandler onFailure)>;
  // Loads the model with the id, reporting status texts and completion fractions from any
  // thread; blocks until the engine is ready and throws when it cannot be loaded.
  using ModelLoader = std::function<std::shared_ptr<TranscriptionEngine>(
      const std::string& id, std::function<void(const std::string&)> progress,
      std::function<void(double)> onFraction)>;

  // The services of the running application. Under the "--self-test" switch
  // (`selfTest`) nothing is saved, start at login is kept in memory and windows are only
  // ordered, never activated. Never throws.
  static ControllerServices production(bool selfTest);

  std::function<void(const Shortcut&)> saveShortcut;
  // The registrar in use; the controller's own hot key unless something else was assigned.
  std::shared_ptr<ShortcutRegistrar> shortcutRegistrar;
  // Seconds on a monotonic clock, for the shortcut's press and release gestures.
  std::function<double()> shortcutClock;
  ModelLoader modelLoader;
  // Makes the model's files again (an engine that needs it says so), then loads them as
  // `modelLoader` does; the present files stay usable if making them again fails.
  ModelLoader modelReconverter;
  CaptureStarter captureStarter;
  // Asks the system for microphone access and answers whether it was granted; may block.
  std::function<bool()> microphoneRequest;
  DeliveryDependencies delivery;
  // Where blocking work runs (the microphone request, capture start, transcription, loads).
  std::shared_ptr<BackgroundWork> background;
  // Sets a thread of this process (its Linux thread id) to a niceness below normal and says
  // whether it could: a transcription the user waits for runs there. Absent, or where it
  // refuses, transcriptions run at normal priority.
  std::function<bool(pid_t thread, int niceness)> threadPriorityRaiser;
  std::function<std::optional<double>()> memoryReader;
  // Seconds between memory readings while the Models page is seen.
  double memorySamplingInterval = 2.0;
  // Whether the main window is seen; absent, the main window itself is asked.
  std::function<bool()> memoryWindowChecker;
  std::shared_ptr<InputDevices> inputDevices;
  std::function<void(const std::string& url)> urlOpener;
  MicrophoneAccessing microphoneAccess;
  // Whether the paste keystroke can be sent (the X server's XTest extension).
  std::function<bool()> accessibilityChecker;
  // Whether the desktop session is Wayland, where the shortcut and the paste reach only
  // X11 applications; absent, it is not.
  std::function<bool()> waylandSession;
  std::shared_ptr<LaunchAtLoginService> launchAtLoginService;
  WindowPresentation presentation = WindowPresentation::activating;
  std::shared_ptr<TextNormalizing> normalizer;
  std::function<void(const NormalizationDiagnostic&)> diagnosticSink;
  std::optional<ReleaseNotes> releaseNotes;
  // Absent when updates are not offered (no menu item).
  std::shared_ptr<Updater> updater;
  // The windowing toolkit; without one no status item, window or overlay is made.
  std::shared_ptr<UserInterface> userInterface;
  // The main-thread loop for posted work and timers.
  std::shared_ptr<MainLoop> mainLoop;
  // Time of the memory bench's lines and of recordings.
  std::shared_ptr<platform::Clock> clock;
  // Where the memory bench's lines go (one whole line per call); standard output by default.
  std::function<void(const std::string& line)> benchOutput;
};

}  // namespace quedra
