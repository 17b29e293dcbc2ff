/*
 * Builds the set of services the controller runs on: production fills one value field by field,
 * partly with the free functions before it and partly with shared objects it creates. Model
 * loading, capture start, the microphone request and URL opening are stored as functions, so they
 * do their work only when called. A self-test differs in three places: shortcut saving, the login
 * item and the window presentation. Fields not assigned here, such as the updater and the user
 * interface, keep the defaults of the struct.
 */
#include "Quedra/controller/ControllerServices.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "Quedra/capture/SystemInputDevices.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/speech/registry/LocalSpeech.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/NativeNormalizerBridge.hpp"
#include "Quedra/system/MainAppLoginItem.hpp"
#include "Quedra/system/MemoryReading.hpp"
#include "platform/audio/pulse/PulseSources.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/DesktopLauncher.hpp"
#include "platform/desktop/Keyboard.hpp"
#include "platform/desktop/RealtimeKit.hpp"
#include "platform/desktop/X11Session.hpp"

namespace quedra {
namespace {

// Reads the monotonic clock, so setting the system time cannot lengthen or shorten a measured key
// hold. For example, 12 s and 500,000,000 ns give 12.5.
double systemUptime() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The microphone settings link opens the desktop's sound settings; every other URL goes
// to the desktop's opener.
void openURL(const std::string& url) {
  if (url == kMicrophoneSettingsURL) {
    platform::desktop::openSettings("sound");
  } else {
    platform::desktop::openUrl(url);
  }
}

void writeToStandardOutput(const std::string& line) {
  std::string_view rest(line);
  // The view shrinks as bytes are accepted, because write may take only part of a line: if 60 of
  // 100 bytes go out, the next call starts at byte 60.
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0) {
      // An interrupted call wrote nothing and is tried again with the same bytes. After any other
      // error the rest of the line is dropped without telling the caller.
      if (errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

void saveShortcutInDefaults(const Shortcut& value) {
  auto& defaults = platform::UserDefaults::standard();
  // When storing throws, the key is removed; otherwise an earlier shortcut still saved there would
  // return at the next launch in place of the one just chosen.
  try {
    defaults.setData("shortcut", value.json());
  } catch (const std::exception&) {
    // A label that is not text cannot be stored; the next launch uses the default.
    defaults.remove("shortcut");
  }
}

// With the model, whatever else the first dictation would load: the normalizer's grammars.
std::shared_ptr<TranscriptionEngine> loadLocalModel(const std::string& id,
                                                    std::function<void(const std::string&)> progress,
                                                    std::function<void(double)> onFraction) {
  auto engine = LocalSpeech::load(id, std::move(progress), std::move(onFraction));
  // Reached only after a successful load, since a load that throws leaves the function before this
  // line.
  NativeNormalizerBridge::shared().warmUp();
  return engine;
}

std::shared_ptr<TranscriptionEngine> convertAndLoadLocalModel(
    const std::string& id, std::function<void(const std::string&)> progress,
    std::function<void(double)> onFraction) {
  // The callbacks are passed on as copies because the load below needs them again; moving them
  // here could leave it with empty ones. If this step throws, no load is attempted.
  LocalSpeech::convertAgain(id, progress, onFraction);
  return loadLocalModel(id, std::move(progress), std::move(onFraction));
}

std::shared_ptr<AudioRecording> startCaptureSession(const std::optional<std::string>& device,
                                                    const std::filesystem::path& file,
                                                    ControllerServices::CaptureFailureHandler onFailure) {
  return CaptureSessionRecording::start(device, file, std::move(onFailure));
}

// Access is granted when a sound server answers; nobody is asked.
bool soundServerAnswers() {
  // Any answer other than authorized counts as a refusal, upon which startDictation's callback
  // returns to idle and shows the settings.
  return platform::pulse::captureAuthorization() == platform::pulse::CaptureAuthorization::authorized;
}

}  // namespace

ControllerServices ControllerServices::production(bool selfTest) {
  ControllerServices services;
  if (selfTest) {
    // An empty lambda rather than an unset function: setShortcut calls saveShortcut without
    // testing it, and calling an empty std::function throws.
    services.saveShortcut = [](const Shortcut&) {};
  } else {
    services.saveShortcut = saveShortcutInDefaults;
  }
  services.shortcutClock = systemUptime;
  services.modelLoader = loadLocalModel;
  services.modelReconverter = convertAndLoadLocalModel;
  services.captureStarter = startCaptureSession;
  services.microphoneRequest = soundServerAnswers;
  services.delivery = DeliveryDependencies::production();
  services.background = makeThreadBackgroundWork();
  services.memoryReader = readPhysicalFootprint;
  services.urlOpener = openURL;
  services.microphoneAccess = MicrophoneAccessing::production();
  services.inputDevices = std::make_shared<SystemInputDevices>();
  // X11 has no per-application trust to ask for: the paste needs only the server's XTest
  // extension to press Ctrl+V.
  services.accessibilityChecker = &platform::desktop::canSendKeys;
  services.waylandSession = &platform::desktop::waylandSession;
  services.threadPriorityRaiser = &platform::desktop::raiseThreadPriority;
  if (selfTest) {
    // Starts as not registered and stands in for the desktop's login item, so registering during a
    // self-test does not change what starts at the user's login.
    services.launchAtLoginService = std::make_shared<InMemoryLoginItem>(LaunchAtLoginStatus::notRegistered);
    services.presentation = WindowPresentation::orderingOnly;
  } else {
    services.launchAtLoginService = std::make_shared<MainAppLoginItem>();
  }
  services.mainLoop = qtMainLoop();
  services.clock = platform::Clock::system();
  services.benchOutput = writeToStandardOutput;
  services.normalizer = std::make_shared<BuiltinNormalizer>();
  services.diagnosticSink = NormalizationDiagnostic::log;
  services.releaseNotes = ReleaseNotes::bundled();
  return services;
}

}  // namespace quedra
