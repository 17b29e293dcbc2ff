/*
 * Wires a Controller to doubles so that a test scripts the outside world by changing fixture
 * members. SetUp clears stored settings and pins the process arguments, makeController fills the
 * service table, and startedController also starts the result. Most answers come from lambdas that
 * capture the fixture and read its members when called, so a change made after construction still
 * takes effect. For the same reason a controller must not be used once its fixture is gone.
 */
#include "tests/Quedra/support/ControllerFixture.hpp"

#include <cstdlib>
#include <filesystem>

#include "Quedra/controller/GlobalShortcut.hpp"
#include "Quedra/shortcuts/HotKey.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/system/ProcessArguments.hpp"
#include "platform/core/UserDefaults.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::testing {

// Has to run before the first use of the user defaults, or they would open in the real folders.
// Later calls set the same paths again, because the static folder is made once.
void useScratchUserFolders() {
  // One folder for the process (the user defaults are opened once), removed at exit.
  static const testing_support::TemporaryDirectory folder;
  ::setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
  ::setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
}

void ControllerFixture::SetUp() {
  useScratchUserFolders();
  auto& defaults = platform::UserDefaults::standard();
  // The scratch folder lasts for the whole process, so a value stored by one test is still there
  // for the next. A key missing from this list would leak between tests.
  for (const char* key : {"shortcut", "model", "language", "autoPaste", "livePreviewSpike",
                          "launchAtLoginFirstRegistrationMade", "microphone", "NSWindow Frame QuedraWindow",
                          "statsTypingSpeed", "vocabulary"})
    defaults.remove(key);
  // Replaces the test runner's own arguments until TearDown passes nullopt.
  overrideProcessArguments(std::vector<std::string>{"quedra"});
}

void ControllerFixture::TearDown() { overrideProcessArguments(std::nullopt); }

std::unique_ptr<Controller> ControllerFixture::makeController(std::shared_ptr<Updater> updater) {
  auto controller = std::make_unique<Controller>(historyStorage, statsStorage, std::move(updater));
  // The pointer is copied: changing the double reaches this controller, but assigning a new one to
  // the fixture member afterwards does not.
  controller->services().mainLoop = loop;
  controller->services().userInterface = ui;
  controller->services().inputDevices = devices;
  controller->services().launchAtLoginService = loginItem;
  controller->services().clock = clock;
  // The request answers false before it returns and leaves microphoneStatus as it was. It is
  // counted apart from microphoneRequest below, which answers microphoneGranted.
  controller->services().microphoneAccess = {[this] { return microphoneStatus; },
                                             [this](std::function<void(bool)> done) {
                                               ++microphoneRequests;
                                               done(false);
                                             }};
  controller->services().urlOpener = [this](const std::string& url) { openedURLs.push_back(url); };
  controller->services().benchOutput = [this](const std::string& line) { benchLines.push_back(line); };
  controller->services().memoryReader = [] { return std::optional<double>(1048576.0); };
  controller->services().accessibilityChecker = [this] { return keystrokesAccepted; };
  controller->services().waylandSession = [this] { return wayland; };
  // Each controller gets its own HotKey, but all of them share the fixture's grabber, through
  // which tests send key events.
  controller->globalShortcut().installHotKey(std::make_shared<HotKey>(grabber));
  controller->services().background = background;
  controller->services().microphoneRequest = [this] {
    ++microphoneAsks;
    return microphoneGranted;
  };
  // A scripted failure can leave here in two ways: thrown out of start, or handed to onFailure
  // before start returns.
  controller->services().captureStarter = [this](const std::optional<std::string>& device,
                                                 const std::filesystem::path& file,
                                                 ControllerServices::CaptureFailureHandler onFailure) {
    return capture.start(device, file, std::move(onFailure));
  };
  controller->services().normalizer = normalizer;
  controller->services().diagnosticSink = [this](const NormalizationDiagnostic& diagnostic) {
    diagnostics.push_back(diagnostic);
  };
  DeliveryDependencies delivery;
  delivery.targetResolver = [this] { return target; };
  delivery.pasteboard = pasteboard;
  delivery.permissionChecker = [this] { return accessibility; };
  delivery.eventPoster = [this](const KeyboardEvent& event, std::int32_t pid) {
    postedEvents.emplace_back(event, pid);
  };
  delivery.destinationName = [this](std::int32_t) { return destination; };
  delivery.quedraIsFrontmost = [this] { return quedraFrontmost; };
  delivery.frontmostApp = [this] { return frontmost; };
  delivery.modifierKeysDown = [this] { return modifiersDown; };
  controller->services().delivery = std::move(delivery);
  return controller;
}

// Eligibility is set by hand, not worked out from the element, so a test that alters the element
// must also set isEligible to match.
PasteTarget ControllerFixture::textField() {
  PasteTarget field;
  field.pid = 4242;
  field.element =
      platform::desktop::AccessibleDescription{"AXTextField", std::nullopt, "text", true, std::nullopt};
  field.hasFocusedWindow = true;
  field.isEligible = true;
  field.window = 77;
  return field;
}

// Leaves no gap between building and starting; a test that has to replace a service first calls
// makeController and starts it itself.
std::unique_ptr<Controller> ControllerFixture::startedController(std::shared_ptr<Updater> updater) {
  auto controller = makeController(std::move(updater));
  controller->start(nullptr);
  return controller;
}

}  // namespace quedra::testing
