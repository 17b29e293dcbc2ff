// A fixture that builds a Controller over doubles: a manual main loop, a recording user
// interface, scripted permissions, an in-memory login item, a hot key over a scripted
// grabber, a manual background, scripted capture and delivery, and user defaults in a
// scratch folder emptied of the controller's keys before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Quedra/controller/Controller.hpp"
#include "platform/core/Clock.hpp"
#include "tests/Quedra/support/Doubles.hpp"
#include "tests/Quedra/support/ManualMainLoop.hpp"
#include "tests/Quedra/support/RoadDoubles.hpp"

namespace quedra::testing {

class ControllerFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // A controller over the doubles below (not started).
  std::unique_ptr<Controller> makeController(std::shared_ptr<Updater> updater = nullptr);
  // Builds and starts one; `stored model` false leaves the "model" key absent.
  std::unique_ptr<Controller> startedController(std::shared_ptr<Updater> updater = nullptr);

  std::shared_ptr<ManualMainLoop> loop = std::make_shared<ManualMainLoop>();
  std::shared_ptr<FakeUserInterface> ui = std::make_shared<FakeUserInterface>();
  std::shared_ptr<FakeInputDevices> devices = std::make_shared<FakeInputDevices>();
  std::shared_ptr<InMemoryLoginItem> loginItem = std::make_shared<InMemoryLoginItem>();
  std::shared_ptr<platform::ManualClock> clock =
      std::make_shared<platform::ManualClock>(platform::Date{700000000});
  MicrophoneAccess microphoneStatus = MicrophoneAccess::notAsked;
  int microphoneRequests = 0;
  std::vector<std::string> openedURLs;
  std::vector<std::string> benchLines;

  std::shared_ptr<RefusableHistoryStorage> historyStorage = std::make_shared<RefusableHistoryStorage>();
  std::shared_ptr<RefusableStatsStorage> statsStorage = std::make_shared<RefusableStatsStorage>();
  std::shared_ptr<ScriptedNormalizer> normalizer = std::make_shared<ScriptedNormalizer>();
  std::shared_ptr<FakeKeyGrabber> grabber = std::make_shared<FakeKeyGrabber>();
  std::shared_ptr<ManualBackgroundWork> background = std::make_shared<ManualBackgroundWork>();
  ScriptedCapture capture;
  bool microphoneGranted = true;
  int microphoneAsks = 0;
  // What the keystroke check (the X server's XTEST) answers: never the user's display.
  bool keystrokesAccepted = false;
  // Whether the session counts as Wayland: never the user's own.
  bool wayland = false;

  // Delivery: the clipboard, the target, the frontmost application, the keys sent.
  std::shared_ptr<ScriptedPasteboard> pasteboard = std::make_shared<ScriptedPasteboard>();
  std::optional<PasteTarget> target;
  std::optional<DestinationApp> frontmost = DestinationApp{"org.example.editor", "Editor"};
  std::optional<std::string> destination = "Editor";
  bool quedraFrontmost = false;
  bool accessibility = true;
  bool modifiersDown = false;
  std::vector<std::pair<KeyboardEvent, std::int32_t>> postedEvents;
  std::vector<NormalizationDiagnostic> diagnostics;
  // An eligible text field of another application.
  static PasteTarget textField();
};

// Points the user defaults and the data folder at a scratch folder for this process.
void useScratchUserFolders();

}  // namespace quedra::testing
