/*
 * Swaps the interface, normalizer and microphone into a new controller before start() runs last,
 * so that it starts with the test's own parts in place.
 */
#include "tests/desktop/DictatingController.hpp"

#include "Quedra/capture/MicrophonePreference.hpp"
#include "Quedra/controller/MicrophoneSelection.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "Quedra/ui/QtUserInterface.hpp"
#include "tests/Quedra/support/RoadDoubles.hpp"

namespace quedra::desktop_testing {

std::unique_ptr<Controller> startDictatingController() {
  auto controller = std::make_unique<Controller>(std::make_shared<InMemoryHistoryStorage>(),
                                                 std::make_shared<InMemoryStatsStorage>(), nullptr);
  controller->services().userInterface =
      std::make_shared<QtUserInterface>(nullptr, [](const std::string&) {});
  controller->services().normalizer = std::make_shared<testing::ScriptedNormalizer>();
  // The id "mic" is the one DictatingTest gives its pipe source, so a recording hears what the
  // test feeds.
  controller->microphones().choose(MicrophoneChoice::device({"mic", "Test Microphone"}));
  controller->start(nullptr);
  return controller;
}

}  // namespace quedra::desktop_testing
