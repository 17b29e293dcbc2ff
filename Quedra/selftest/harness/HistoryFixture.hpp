// What the History and Stats checks build their subjects from: a test controller over
// chosen storages that transcribes with "parakeet-v3" and measures recordings on a test
// clock, scripted dictations of a given length and loudness through the controller's own
// road, the checks' delivery, and scratch folders the teardown removes. Main thread only.
#pragma once

#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Quedra/selftest/harness/DeliveryFixture.hpp"
#include "Quedra/selftest/harness/TestController.hpp"
#include "platform/core/Clock.hpp"

namespace quedra::selftest {

struct SelfTestRun;

// The model id every entry a History controller records carries.
inline constexpr const char* kHistoryModel = "parakeet-v3";

// One scripted dictation: what the engine answers (a text, an error, or nothing until
// cancelled), how long the recording lasts on the test clock, and whether it is silent.
struct ScriptedDictation {
  std::string text{};
  double seconds = 1.5;
  bool silent = false;
  std::exception_ptr error{};
  // The transcription never ends on its own; the dictation is cancelled once it runs.
  bool cancelled = false;
};

// Records `dictation` on `controller` with `delivery` in place and returns when it is idle
// again; `elapse` lets the recording last as long as the dictation says.
void dictate(TestController& controller, const ScriptedDictation& dictation, const DeliveryFixture& delivery,
             const std::function<void(double seconds)>& elapse = nullptr);

struct HistoryController : TestController {
  HistoryController(const SelfTestRun& run, std::shared_ptr<HistoryStorage> history,
                    std::shared_ptr<StatsStorage> stats);

  // Records `dictation` with `delivery` in place and returns when the controller is idle.
  void dictate(const ScriptedDictation& dictation, const DeliveryFixture& delivery);

  std::shared_ptr<platform::ManualClock> clock =
      std::make_shared<platform::ManualClock>(platform::Date{810000000});
};

// The delivery of the History and Stats checks: the standard target, Ctrl+V, the paste
// allowed and the modifier keys released at once, and `app` as the frontmost application.
DeliveryFixture historyDelivery(const SelfTestRun& run, std::optional<DestinationApp> app = std::nullopt);

// The names in `folder`, hidden ones included, sorted.
std::vector<std::string> folderListing(const std::filesystem::path& folder);

// The paths below `folder`, relative to it, of the regular files whose bytes hold `text`.
std::vector<std::string> filesContaining(const std::string& text, const std::filesystem::path& folder);

// The whole file; throws platform's error when it cannot be read.
std::string fileBytes(const std::filesystem::path& file);
// The file's permission bits.
unsigned permissionBits(const std::filesystem::path& path);

// "canary <32 hex digits> zephyrquill": a phrase found nowhere else.
std::string canaryPhrase();

// ["a", "b"], for failure messages.
std::string quotedList(const std::vector<std::string>& texts);

}  // namespace quedra::selftest
