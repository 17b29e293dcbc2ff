// Scripted delivery for the checks: the controller's own delivery road with the clipboard,
// the key posting, the paste target and the names around it replaced, and the Accessibility
// check (XTest), the modifier wait and the frontmost test left to the controller unless a
// scenario scripts them. The standard target is an eligible text field of process 99999,
// "Editor", pasted with Ctrl+V. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/delivery/DeliveryDependencies.hpp"
#include "Quedra/selftest/doubles/EventCollector.hpp"
#include "Quedra/selftest/doubles/ModifierGate.hpp"
#include "Quedra/selftest/doubles/TestPasteboard.hpp"

namespace quedra {
class Controller;
}

namespace quedra::selftest {

struct SelfTestRun;

inline constexpr std::int32_t kTargetPid = 99999;

// An eligible text field of process kTargetPid, by the application's own eligibility rule.
PasteTarget standardInputTarget();

struct DeliveryFixture {
  // Builds the scripted dependencies, lets `script` change them for one scenario, then
  // applies the run's adjustment to them.
  explicit DeliveryFixture(const SelfTestRun& run,
                           const std::function<void(DeliveryDependencies&)>& script = nullptr);

  // Puts the dependencies into `controller`'s services, for the completion path.
  void install(Controller& controller) const;

  // Delivers `text` through `controller`'s road and waits until it is done; returns its
  // outcome (nullopt when no paste was attempted). With `newDictation` it completes a fresh
  // dictation, which History and Stats record.
  std::optional<PasteTarget::Outcome> deliver(
      Controller& controller, const std::string& text, bool pasteRequested = false,
      bool normalizationFailed = false,
      std::optional<TranscriptDelivery::NewDictation> newDictation = std::nullopt) const;

  // What a delivery started by `start` came to: empty while it runs, then its outcome.
  using Finished = std::shared_ptr<std::optional<std::optional<PasteTarget::Outcome>>>;
  // Starts delivering `text` as part of `task` (which a check may cancel), not pasting
  // unless automatic paste is on, as no new dictation.
  Finished start(Controller& controller, const std::string& text,
                 std::shared_ptr<CancellableTask> task) const;
  // Waits until the delivery of `finished` is done and returns its outcome.
  static std::optional<PasteTarget::Outcome> wait(const Finished& finished, const std::string& text);

  std::shared_ptr<TestPasteboard> pasteboard = std::make_shared<TestPasteboard>();
  std::shared_ptr<EventCollector> events = std::make_shared<EventCollector>();
  DeliveryDependencies dependencies;
};

}  // namespace quedra::selftest
