#include "Quedra/controller/Controller.hpp"

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/capture/InputDevices.hpp"
#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/controller/ModelLoading.hpp"
#include "Quedra/controller/StatusMenuBuilder.hpp"
#include "Quedra/controller/UserInterface.hpp"
#include "Quedra/menus/Menu.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/shortcuts/ShortcutRegistrar.hpp"
#include "Quedra/speech/LivePreview.hpp"
#include "Quedra/speech/SupportedModels.hpp"
#include "Quedra/speech/TranscriptionEngine.hpp"
#include "Quedra/stores/FileHistoryStorage.hpp"
#include "Quedra/stores/FileStatsStorage.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TypingSpeedPreference.hpp"
#include "Quedra/stores/VocabularyStore.hpp"
#include "Quedra/system/InstanceOwnership.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "Quedra/system/Updater.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/KeyGrabber.hpp"

namespace quedra {
namespace {

constexpr const char* kDefaultModel = "parakeet-tdt-0.6b-v3";

}  // namespace

Controller::Controller(std::shared_ptr<HistoryStorage> historyStorage,
                       std::shared_ptr<StatsStorage> statsStorage, std::shared_ptr<Updater> updater)
    : ControllerServices(ControllerServices::production(selfTestSwitchIsOn())) {
  const bool selfTest = selfTestSwitchIsOn();
  livePreviewEnabled_ =
      !selfTest && platform::UserDefaults::standard().boolean("livePreviewSpike").value_or(false);
  // The hot key connects to the X server only when something is first registered.
  installHotKey(std::make_shared<HotKey>(platform::desktop::makeX11KeyGrabber()));
  // The vocabulary stays on the user defaults even under the self-test, which installs a
  // scratch store of its own through replaceVocabulary.
  vocabulary.set(std::make_shared<VocabularyStore>(VocabularyStore::Dependencies::production()));
  readSettings();
  openStores(selfTest, std::move(historyStorage), std::move(statsStorage));
  transcriptDelivery_ = std::make_unique<TranscriptDelivery>(
      TranscriptDelivery::Context{*this, status, autoPaste, loadedModel, *history_, *stats_});
  memory_ = std::make_unique<MemorySampler>(MemorySampler::Context{
      *this, phase, engine, navigation, settingsWindow_, appMemory, status, [this] { showSettings(); }});
  menuBuilder_ = makeMenuBuilder();
  modelLoading_ = std::make_unique<ModelLoading>(ModelLoading::Context{
      *this, phase, status, model, language, shortcut, loadedModel, loadProgress, engine});
  this->updater = std::move(updater);
  observeProperties();
}

// Each setting falls back to its default when absent or unreadable.
void Controller::readSettings() {
  auto& defaults = platform::UserDefaults::standard();
  const auto storedShortcut = defaults.data("shortcut");
  shortcut.set(storedShortcut ? Shortcut::fromJSON(*storedShortcut).value_or(Shortcut::defaultShortcut())
                              : Shortcut::defaultShortcut());
  model.set(defaults.string("model").value_or(kDefaultModel));
  language.set(defaults.string("language").value_or("en"));
  autoPaste.set(defaults.boolean("autoPaste").value_or(true));
}

void Controller::openStores(bool selfTest, std::shared_ptr<HistoryStorage> historyStorage,
                            std::shared_ptr<StatsStorage> statsStorage) {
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
                          : std::make_unique<TypingSpeedPreference>(platform::UserDefaults::standard());
  if (selfTest) {
    microphoneChoice_ = std::make_unique<MicrophonePreference>(
        [] { return std::optional<MicrophonePreference::Stored>(); }, [](const auto&) {});
  } else {
    microphoneChoice_ = MicrophonePreference::production();
  }
}

void Controller::observeProperties() {
  phase.setDidSet([this](const Phase&, const Phase&) { phaseDidChange(); });
  previewText.setDidSet([this](const std::string& old, const std::string& now) {
    if (!old.empty() || !now.empty()) fitOverlaySoon();
  });
  language.setDidSet([](const std::string&, const std::string& now) {
    platform::UserDefaults::standard().set("language", now);
  });
  autoPaste.setDidSet(
      [](const bool&, const bool& now) { platform::UserDefaults::standard().set("autoPaste", now); });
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

void Controller::replaceVocabulary(std::shared_ptr<VocabularyStore> store) {
  vocabulary.set(std::move(store));
}

void Controller::loadModel() { modelLoading_->load(); }

bool Controller::isMemorySamplingDue() const { return memory_->isDue(); }

void Controller::updateMemorySampling() { memory_->update(); }

void Controller::stopMemorySampling() { memory_->stop(); }

void Controller::sampleMemory() { memory_->sample(); }

void Controller::startMemoryBench(std::optional<double> closeWindowAfterSeconds) {
  memory_->startBench(closeWindowAfterSeconds);
}

bool Controller::isSamplingMemory() const { return memory_->isSampling(); }

}  // namespace quedra
