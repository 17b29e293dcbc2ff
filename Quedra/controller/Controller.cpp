#include "Quedra/controller/Controller.hpp"

#include <time.h>
#include <unistd.h>

#include <cerrno>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/capture/CaptureSessionRecording.hpp"
#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/capture/SystemInputDevices.hpp"
#include "Quedra/runtime/BackgroundWork.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/shortcuts/ShortcutRegistrar.hpp"
#include "Quedra/speech/LocalSpeech.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/system/InstanceOwnership.hpp"
#include "Quedra/system/MainAppLoginItem.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "Quedra/system/Updater.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/FileStatsStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "platform/core/Log.hpp"
#include "platform/audio/pulse/PulseSources.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/DesktopLauncher.hpp"
#include "platform/desktop/KeyGrabber.hpp"

namespace quedra {
namespace {

constexpr const char* kDefaultModel = "parakeet-tdt-0.6b-v3";

double systemUptime() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// The two settings links open the desktop's sound and accessibility settings; every other
// URL goes to the desktop's opener.
void openURL(const std::string& url) {
  if (url == kMicrophoneSettingsURL) {
    platform::desktop::openSettings("sound");
  } else if (url == kAccessibilitySettingsURL) {
    platform::desktop::openSettings("universal-access");
  } else {
    platform::desktop::openUrl(url);
  }
}

void writeToStandardOutput(const std::string& line) {
  std::string_view rest(line);
  while (!rest.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, rest.data(), rest.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
}

}  // namespace

Controller::Controller(std::shared_ptr<HistoryStorage> historyStorage, std::shared_ptr<StatsStorage> statsStorage,
                       std::shared_ptr<Updater> updater) {
  auto& defaults = platform::UserDefaults::standard();
  const bool selfTest = selfTestSwitchIsOn();

  // 1. Internal state and services. The hot key connects to the X server only when
  // something is first registered.
  livePreviewEnabled_ = !selfTest && defaults.boolean("livePreviewSpike").value_or(false);
  installHotKey(std::make_shared<HotKey>(platform::desktop::makeX11KeyGrabber()));
  if (selfTest) {
    saveShortcut = [](const Shortcut&) {};
  } else {
    saveShortcut = [](const Shortcut& value) {
      auto& defaults = platform::UserDefaults::standard();
      try {
        defaults.setData("shortcut", value.json());
      } catch (const std::exception&) {
        // A label that is not text cannot be stored; the next launch uses the default.
        defaults.remove("shortcut");
      }
    };
  }
  shortcutClock = systemUptime;
  modelLoader = [](const std::string& id, std::function<void(const std::string&)> progress,
                   std::function<void(double)> onFraction) -> std::shared_ptr<TranscriptionEngine> {
    return LocalSpeech::load(id, std::move(progress), std::move(onFraction));
  };
  captureStarter = [](const std::optional<std::string>& device, const std::filesystem::path& file,
                      CaptureFailureHandler onFailure) -> std::shared_ptr<AudioRecording> {
    return CaptureSessionRecording::start(device, file, std::move(onFailure));
  };
  // Access is granted when a sound server answers; nobody is asked.
  microphoneRequest = [] {
    return platform::pulse::captureAuthorization() == platform::pulse::CaptureAuthorization::authorized;
  };
  delivery = DeliveryDependencies::production();
  background = makeThreadBackgroundWork();
  memoryReader = readPhysicalFootprint;
  urlOpener = openURL;
  microphoneAccess = MicrophoneAccessing::production();
  inputDevices = std::make_shared<SystemInputDevices>();
  // An X11 session lets every client read the accessibility tree and synthesize keys; there
  // is no per-application trust to ask for.
  accessibilityChecker = [] { return true; };
  accessibilityPrompter = [] { return true; };
  if (selfTest) {
    launchAtLoginService = std::make_shared<InMemoryLoginItem>(LaunchAtLoginStatus::notRegistered);
    launchAtLoginFirstRegistration = FirstLaunchRegistration::inert();
    presentation = WindowPresentation::orderingOnly;
  } else {
    launchAtLoginService = std::make_shared<MainAppLoginItem>();
    launchAtLoginFirstRegistration = FirstLaunchRegistration::production();
  }
  mainLoop = qtMainLoop();
  clock = platform::Clock::system();
  benchOutput = writeToStandardOutput;
  normalizer = std::make_shared<BuiltinNormalizer>();
  diagnosticSink = NormalizationDiagnostic::log;
  // The vocabulary stays on the user defaults even under the self-test, which installs a
  // scratch store of its own through replaceVocabulary.
  vocabulary.set(std::make_shared<VocabularyStore>(VocabularyStore::Dependencies::production()));
  releaseNotes = ReleaseNotes::bundled();

  // 2. to 5. Settings, each falling back to its default when absent or unreadable.
  const auto storedShortcut = defaults.data("shortcut");
  shortcut.set(storedShortcut ? Shortcut::fromJSON(*storedShortcut).value_or(Shortcut::defaultShortcut())
                              : Shortcut::defaultShortcut());
  model.set(defaults.string("model").value_or(kDefaultModel));
  language.set(defaults.string("language").value_or("en"));
  autoPaste.set(defaults.boolean("autoPaste").value_or(true));

  // 6. to 8. The stores and the typing speed.
  if (!historyStorage) {
    historyStorage = selfTest ? std::shared_ptr<HistoryStorage>(std::make_shared<InMemoryHistoryStorage>())
                              : std::make_shared<FileHistoryStorage>(FileHistoryStorage::productionURL());
  }
  history_ = std::make_unique<HistoryStore>(std::move(historyStorage));
  if (!statsStorage) {
    statsStorage = selfTest ? std::shared_ptr<StatsStorage>(std::make_shared<InMemoryStatsStorage>())
                            : std::make_shared<FileStatsStorage>(FileStatsStorage::productionURL());
  }
  stats_ = std::make_unique<StatsStore>(std::move(statsStorage));
  typingSpeed_ = selfTest ? std::make_unique<TypingSpeedPreference>(TypingSpeedPreference::kDefault, nullptr)
                          : std::make_unique<TypingSpeedPreference>(defaults);

  // 9. The microphone choice.
  if (selfTest) {
    microphoneChoice_ = std::make_unique<MicrophonePreference>(
        [] { return std::optional<MicrophonePreference::Stored>(); }, [](const auto&) {});
  } else {
    microphoneChoice_ = MicrophonePreference::production();
  }

  // 10.
  this->updater = std::move(updater);

  // Observers.
  phase.setDidSet([this](const Phase&, const Phase&) { phaseDidChange(); });
  previewText.setDidSet([this](const std::string& old, const std::string& now) {
    if (!old.empty() || !now.empty()) fitOverlaySoon();
  });
  language.setDidSet(
      [](const std::string&, const std::string& now) { platform::UserDefaults::standard().set("language", now); });
  autoPaste.setDidSet([](const bool&, const bool& now) { platform::UserDefaults::standard().set("autoPaste", now); });
}

Controller::~Controller() {
  // Work still running on the background finds its task cancelled and changes nothing.
  if (transcriptionTask_) transcriptionTask_->cancel();
  if (pasteLastTask_) pasteLastTask_->cancel();
}

std::function<void()> Controller::weakly(std::function<void(Controller&)> work) {
  return [alive = std::weak_ptr<bool>(lifetime_), this, work = std::move(work)] {
    if (alive.lock()) work(*this);
  };
}

void Controller::installHotKey(std::shared_ptr<HotKey> hotKey) {
  if (shortcutRegistrar == hotkey_) shortcutRegistrar = nullptr;
  hotkey_ = std::move(hotKey);
  hotkey_->onCancel = weakly([](Controller& c) { c.cancelRecording(); });
  hotkey_->onPress = weakly([](Controller& c) { c.shortcutPressed(); });
  hotkey_->onRelease = weakly([](Controller& c) { c.shortcutReleased(); });
  if (mainLoop) hotkey_->useMainLoop(mainLoop);
}

void Controller::phaseDidChange() {
  // Escape is taken from other applications only while a dictation can be cancelled.
  hotkey_->setCancellationEnabled(phase() == Phase::recording || phase() == Phase::transcribing);
  updateMemorySampling();
  updateStatusItem();
}

void Controller::start(std::shared_ptr<InstanceOwnership> ownership) {
  ownership_ = std::move(ownership);
  hotkey_->useMainLoop(mainLoop);
  if (userInterface) statusItem_ = userInterface->makeStatusItem();
  updateStatusItem();
  statusMenu_ = makeMenu();
  if (statusItem_) statusItem_->setMenu(statusMenu_);
  registerShortcutAtLaunch();
  registerLaunchAtLoginOnFirstLaunch();
  // The test is on the stored key, so a first launch always opens the main window.
  if (platform::UserDefaults::standard().string("model")) {
    loadModel();
    if (!SupportedModels::isSupported(model())) showSettings();
  } else {
    showSettings();
  }
}

void Controller::cleanRecording() {
  endPreview();
  shortcutGesture_.pendingPress.reset();
  timer_.reset();
  if (auto recording = std::move(recording_)) {
    try {
      recording->stop();
    } catch (const std::exception&) {
    }
  }
  if (recordingURL_) {
    std::error_code ignored;
    std::filesystem::remove(*recordingURL_, ignored);
    recordingURL_.reset();
  }
}

void Controller::replaceVocabulary(std::shared_ptr<VocabularyStore> store) { vocabulary.set(std::move(store)); }

void Controller::writeBenchLine(const std::string& text) {
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "[%.3f] ", clock->now().secondsSinceReferenceDate);
  benchOutput(stamp + text + "\n");
}

}  // namespace quedra
