/*
 * Builds the application's stores and parts around one set of observable properties and connects
 * them. Construction runs in a fixed order: settings are read, stores opened, parts made over
 * references to both, and observers attached last. Starting is a separate step, which leaves room
 * to replace services in between. Afterwards a property change runs its handler here, which saves
 * a setting or updates the parts concerned, while save problems in the stores are passed on
 * through the shared change signal. Under the self-test switch, storages that were not handed in,
 * the typing speed and the microphone choice stay off the user's own data.
 */
#include "Quedra/controller/Controller.hpp"

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/DictationCycle.hpp"
#include "Quedra/controller/DictationPreview.hpp"
#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/controller/HomeState.hpp"
#include "Quedra/controller/MemorySampler.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/controller/ModelLoading.hpp"
#include "Quedra/controller/PasteLast.hpp"
#include "Quedra/controller/Permissions.hpp"
#include "Quedra/controller/StartAtLogin.hpp"
#include "Quedra/controller/StatusMenu.hpp"
#include "Quedra/controller/StorageNotice.hpp"
#include "Quedra/controller/Transcription.hpp"
#include "Quedra/controller/WindowPresenter.hpp"
#include "Quedra/runtime/MainLoop.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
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
#include "platform/core/UserDefaults.hpp"
#include "platform/desktop/KeyGrabber.hpp"

namespace quedra {
namespace {

// Used while no model is stored; start() still tells that case apart by looking at the stored key.
constexpr const char* kDefaultModel = "parakeet-tdt-0.6b-v3";

}  // namespace

Controller::Controller(std::shared_ptr<HistoryStorage> historyStorage,
                       std::shared_ptr<StatsStorage> statsStorage, std::shared_ptr<Updater> updater)
    : services_(ControllerServices::production(selfTestSwitchIsOn())) {
  const bool selfTest = selfTestSwitchIsOn();
  // The vocabulary stays on the user defaults even under the self-test, which installs a
  // scratch store of its own through replaceVocabulary.
  vocabulary.set(std::make_shared<VocabularyStore>(VocabularyStore::Dependencies::production()));
  // The order of these calls matters: the parts take references to the stores, and the observers
  // use both. Attaching observers last also keeps the values read here from being written straight
  // back to the user defaults.
  readSettings();
  openStores(selfTest, std::move(historyStorage), std::move(statsStorage));
  makeParts(selfTest);
  // The hot key connects to the X server only when something is first registered.
  globalShortcut_->installHotKey(std::make_shared<HotKey>(platform::desktop::makeX11KeyGrabber()));
  // Can follow makeParts because the parts refer to services_ itself and not to a copy of it.
  services_.updater = std::move(updater);
  observeProperties();
}

// The vocabulary store is shared and may outlive the controller, so its connection, which captures
// this, has to be cut. If the store is already gone, lock() gives null and there is nothing to
// cut.
Controller::~Controller() {
  if (const auto store = watchedVocabulary_.lock())
    store->saveProblemChanged.disconnect(vocabularySubscription_);
}

// Each setting falls back to its default when absent or unreadable.
void Controller::readSettings() {
  auto& defaults = platform::UserDefaults::standard();
  const auto storedShortcut = defaults.data("shortcut");
  // Two fallbacks: one for stored data that does not parse as a shortcut, one for no data at all.
  shortcut.set(storedShortcut ? Shortcut::fromJSON(*storedShortcut).value_or(Shortcut::defaultShortcut())
                              : Shortcut::defaultShortcut());
  model.set(defaults.string("model").value_or(kDefaultModel));
  language.set(defaults.string("language").value_or("en"));
  autoPaste.set(defaults.boolean("autoPaste").value_or(true));
}

void Controller::openStores(bool selfTest, std::shared_ptr<HistoryStorage> historyStorage,
                            std::shared_ptr<StatsStorage> statsStorage) {
  // A storage handed in by the caller wins, even under the self-test; the switch only decides what
  // fills an empty slot.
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
  // The self-test gets the default speed and no user defaults to work on; the microphone
  // preference below likewise reads nothing and discards what it is told to store.
  typingSpeed_ = selfTest ? std::make_unique<TypingSpeedPreference>(TypingSpeedPreference::kDefault, nullptr)
                          : std::make_unique<TypingSpeedPreference>(platform::UserDefaults::standard());
  auto microphoneChoice =
      selfTest ? std::make_unique<MicrophonePreference>(
                     [] { return std::optional<MicrophonePreference::Stored>(); }, [](const auto&) {})
               : MicrophonePreference::production();
  microphones_ = std::make_unique<MicrophoneSelection>(
      MicrophoneSelection::Context{services_, connectedInputDevices, microphoneFallback},
      std::move(microphoneChoice));
}

// Each part gets narrow references to the state it reads and writes and to the parts it
// calls; a part is made after the parts it refers to.
void Controller::makeParts(bool selfTest) {
  // The stored switch is ignored under the self-test, so the preview does not depend on the user's
  // settings there.
  const bool livePreview =
      !selfTest && platform::UserDefaults::standard().boolean("livePreviewSpike").value_or(false);
  delivery_ = std::make_unique<TranscriptDelivery>(
      TranscriptDelivery::Context{services_, status, autoPaste, loadedModel, *history_, *stats_});
  // The callback names memory_, which does not exist yet: it is looked up when the callback runs,
  // so the presenter must not call it before the next statement has finished. The two parts need
  // each other, and the sampler needs the main window at once, so the windows come first.
  windows_ = std::make_unique<WindowPresenter>(
      WindowPresenter::Context{services_, *this, navigation, [this] { memory_->update(); }});
  memory_ = std::make_unique<MemorySampler>(MemorySampler::Context{services_, phase, engine, navigation,
                                                                   windows_->mainWindow(), appMemory, status,
                                                                   [this] { windows_->showSettings(); }});
  models_ = std::make_unique<ModelLoading>(ModelLoading::Context{
      services_, phase, status, model, language, shortcut, loadedModel, loadProgress, loadFailure, engine});
  permissions_ =
      std::make_unique<Permissions>(Permissions::Context{services_, microphone, accessibilityTrusted});
  startAtLogin_ =
      std::make_unique<StartAtLogin>(StartAtLogin::Context{services_, launchAtLogin, launchAtLoginMessage});
  preview_ = std::make_unique<DictationPreview>(DictationPreview::Context{services_, engine, previewText},
                                                livePreview);
  // The transcript is fetched through a callback at the time of pasting, so it is the newest entry
  // then and not the one at construction.
  pasteLast_ = std::make_unique<PasteLast>(
      PasteLast::Context{services_, phase, *delivery_, [this] { return newestTranscript(); }});
  transcription_ = std::make_unique<Transcription>(
      Transcription::Context{services_, phase, status, language, loadedModel, engine, *windows_, *delivery_});
  // Near the end because it dereferences the windows, preview, transcription and Paste Last parts
  // here; the global shortcut in turn needs the dictation.
  dictation_ = std::make_unique<DictationCycle>(DictationCycle::Context{
      services_, phase, status, level, seconds, microphoneFallback, capturingShortcut, engine,
      microphones_->preference(), *windows_, *preview_, *transcription_, *pasteLast_});
  globalShortcut_ = std::make_unique<GlobalShortcut>(
      GlobalShortcut::Context{services_, shortcut, shortcutProblem, capturingShortcut, status, engine,
                              navigation, *windows_, *dictation_});

  // The actions capture this and look their part up when chosen. They are moved into the menu's
  // context below, so every action must be assigned before that.
  StatusMenuBuilder::Actions actions;
  actions.toggle = [this] { dictation_->toggle(); };
  actions.chooseAnotherShortcut = [this] { globalShortcut_->chooseAnother(); };
  actions.pasteLastTranscript = [this] { pasteLast_->paste(); };
  actions.showSettings = [this] { windows_->showSettings(); };
  actions.checkForUpdates = [this] { checkForUpdates(); };
  actions.quit = [this] { quit(); };
  actions.chooseMicrophone = [this](const MicrophoneChoice& choice) { microphones_->choose(choice); };
  statusMenu_ = std::make_unique<StatusMenu>(StatusMenu::Context{
      services_, phase,
      StatusMenuBuilder::Context{services_, phase, shortcut, shortcutProblem, microphones_->preference(),
                                 [this] { return newestTranscript(); }, std::move(actions)}});
}

void Controller::observeProperties() {
  phase.setDidSet([this](const Phase&, const Phase&) { phaseDidChange(); });
  // Refits the overlay when text appears, changes or is cleared; going from empty to empty needs
  // no refit.
  previewText.setDidSet([this](const std::string& old, const std::string& now) {
    if (!old.empty() || !now.empty()) windows_->fitOverlaySoon();
  });
  language.setDidSet([this](const std::string&, const std::string& now) { saveSetting("language", now); });
  autoPaste.setDidSet([this](const bool&, const bool& now) { saveSetting("autoPaste", now); });
  // These two connections are never cut: the controller owns both stores, and they are destroyed
  // before the changed signal they emit to.
  history_->saveProblemChanged.connect([this] { changed.emit(); });
  stats_->noticeChanged.connect([this] { changed.emit(); });
  vocabulary.subscribe([this](const std::shared_ptr<VocabularyStore>& store) { watchVocabulary(store); });
}

void Controller::saveSetting(std::string key, platform::DefaultsValue value) {
  auto& defaults = platform::UserDefaults::standard();
  // Must be read before set(), which may alter it. The comparison below then announces in two
  // cases: no failure before and the write fails (false == false), or a failure before and the
  // write succeeds (true == true). Repeated successes or repeated failures stay quiet.
  const bool failedBefore = defaults.writeFailure().has_value();
  // The property was announced before this write: Home hears again when saving starts or
  // stops failing.
  if (defaults.set(std::move(key), std::move(value)) == failedBefore) changed.emit();
}

// The subscription id belongs to the store that issued it, so the old store is disconnected before
// the id is overwritten. Only a weak reference is kept, so watching does not prolong a store's
// life. With a null store the stale id is harmless, as lock() then finds nothing to disconnect.
void Controller::watchVocabulary(const std::shared_ptr<VocabularyStore>& store) {
  if (const auto old = watchedVocabulary_.lock()) old->saveProblemChanged.disconnect(vocabularySubscription_);
  watchedVocabulary_ = store;
  if (store) vocabularySubscription_ = store->saveProblemChanged.connect([this] { changed.emit(); });
}

// Runs after each assignment of the phase and brings the cancel key, microphone state, memory
// sampling and status item in line with it. It uses parts without null checks, so it may be
// attached only once they are all made.
void Controller::phaseDidChange() {
  // Escape is taken from other applications only while a dictation can be cancelled.
  globalShortcut_->hotKey().setCancellationEnabled(phase() == Phase::recording ||
                                                   phase() == Phase::transcribing);
  // A recording that started is the surest sign the microphone works, whatever was read
  // while the sound server was away.
  if (phase() == Phase::recording && microphone() != MicrophoneAccess::granted)
    microphone.set(MicrophoneAccess::granted);
  memory_->update();
  statusMenu_->updateItem();
}

void Controller::start(std::shared_ptr<InstanceOwnership> ownership) {
  ownership_ = std::move(ownership);
  // Done here and not in the constructor, so a main loop replaced in between is the one used; it
  // comes before the shortcut is registered.
  globalShortcut_->hotKey().useMainLoop(services_.mainLoop);
  statusMenu_->start();
  globalShortcut_->registerAtLaunch();
  startAtLogin_->readAtLaunch();
  // The test is on the stored key, so a first launch always opens the main window.
  if (platform::UserDefaults::standard().string("model")) {
    // Loading is requested even for a stored model that is not supported; the window is then
    // opened as well.
    models_->load();
    if (!SupportedModels::isSupported(model())) windows_->showSettings();
  } else {
    windows_->showSettings();
  }
}

// Going through the observable notifies its subscribers, so watchVocabulary moves the save-problem
// connection to the new store.
void Controller::replaceVocabulary(std::shared_ptr<VocabularyStore> store) {
  vocabulary.set(std::move(store));
}

// Relies on the history keeping its newest entry at the front. The text is returned as a copy, so
// it stays valid when the history changes.
std::optional<std::string> Controller::newestTranscript() const {
  if (!history_ || history_->entries().empty()) return std::nullopt;
  return history_->entries().front().text;
}

HomeState Controller::homeState() const {
  HomeState state;
  state.microphone = microphone();
  state.accessibilityTrusted = accessibilityTrusted();
  // Loading takes precedence even if an engine is still set. With neither, state.model keeps its
  // initial value.
  if (phase() == Phase::loading)
    state.model = HomeState::Loading{model(), loadProgress()};
  else if (engine)
    state.model = HomeState::Loaded{loadedModel()};
  state.shortcut = shortcut().displayLabel();
  if (shortcutProblem()) state.shortcutProblem = shortcutProblem()->message();
  state.newestTranscript = newestTranscript();
  state.whatsNew = services_.releaseNotes;
  state.launchAtLogin = launchAtLogin();
  state.launchAtLoginMessage = launchAtLoginMessage();
  // The vocabulary is passed as a raw pointer that may be null, while the history and stats stores
  // always exist by now.
  state.storageNotice =
      storageNotice(platform::UserDefaults::standard(), vocabulary().get(), *history_, *stats_);
  // Filled independently of the model state above, so a failed model can be reported while another
  // one is shown as loaded.
  if (loadFailure()) state.failedModel = loadFailure()->model;
  return state;
}

// Does nothing when the controller was built without an updater.
void Controller::checkForUpdates() {
  if (services_.updater) services_.updater->checkForUpdates();
}

void Controller::quit() { services_.mainLoop->quit(); }

}  // namespace quedra
