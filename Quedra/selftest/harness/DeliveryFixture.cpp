/*
 * Replaces the outside ends of a delivery with doubles and runs texts through the controller's
 * real delivery. The dependencies travel either in the controller's services, through install, or
 * inside each request, through deliver and start. Both kinds of request report into a shared slot
 * that wait watches until it is filled.
 */
#include "Quedra/selftest/harness/DeliveryFixture.hpp"

#include "Quedra/controller/Controller.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/selftest/harness/MainThreadWait.hpp"
#include "Quedra/selftest/harness/SelfTestFailure.hpp"
#include "Quedra/selftest/harness/SelfTestRun.hpp"

namespace quedra::selftest {

PasteTarget standardInputTarget() {
  PasteTarget target;
  target.pid = kTargetPid;
  target.isEligible = PasteTarget::isInputEligible("AXTextField", std::nullopt, std::nullopt, false);
  target.keys = PasteKeys::controlV();
  return target;
}

DeliveryFixture::DeliveryFixture(const SelfTestRun& run,
                                 const std::function<void(DeliveryDependencies&)>& script) {
  // Starting from the production set leaves every dependency not replaced below as the application
  // has it.
  dependencies = DeliveryDependencies::production();
  dependencies.pasteboard = pasteboard;
  dependencies.eventPoster = EventCollector::poster(events);
  dependencies.targetResolver = [] { return std::optional(standardInputTarget()); };
  dependencies.destinationName = [](std::int32_t pid) {
    return pid == kTargetPid ? std::optional<std::string>("Editor") : std::nullopt;
  };
  dependencies.frontmostApp = [] { return DestinationApp::make("org.example.Editor", "Editor"); };
  // The self-test's own process has no window to be frontmost with.
  dependencies.quedraIsFrontmost = [] { return false; };
  // The order sets the precedence: the scenario's script overrides the standard doubles, and the
  // run's adjustment overrides both.
  if (script) script(dependencies);
  if (run.adjustDelivery) run.adjustDelivery(dependencies);
}

void DeliveryFixture::install(Controller& controller) const { controller.services().delivery = dependencies; }

namespace {

// The outer optional tells whether the delivery is done, the inner one what it came to. The start
// time comes from the controller's own clock, so a test clock installed there applies.
DeliveryFixture::Finished startRequest(Controller& controller, TranscriptDelivery::Request request) {
  auto finished = std::make_shared<std::optional<std::optional<PasteTarget::Outcome>>>();
  request.start = controller.services().clock->now();
  // A nullopt outcome still fills the outer optional, so a delivery without a paste counts as
  // finished. The callback holds the slot too, which keeps it alive if the caller drops its copy.
  request.done = [finished](std::optional<PasteTarget::Outcome> outcome) { *finished = outcome; };
  controller.delivery().deliver(std::move(request));
  return finished;
}

}  // namespace

std::optional<PasteTarget::Outcome> DeliveryFixture::deliver(
    Controller& controller, const std::string& text, bool pasteRequested, bool normalizationFailed,
    std::optional<TranscriptDelivery::NewDictation> newDictation) const {
  TranscriptDelivery::Request request;
  request.text = text;
  request.dependencies = dependencies;
  request.pasteRequested = pasteRequested;
  request.normalizationFailed = normalizationFailed;
  request.newDictation = newDictation;
  // A task of its own, not handed out, so no check can cancel this delivery; start takes the
  // caller's task for that purpose.
  request.task = std::make_shared<CancellableTask>();
  return wait(startRequest(controller, std::move(request)), text);
}

DeliveryFixture::Finished DeliveryFixture::start(Controller& controller, const std::string& text,
                                                 std::shared_ptr<CancellableTask> task) const {
  TranscriptDelivery::Request request;
  request.text = text;
  request.dependencies = dependencies;
  request.task = std::move(task);
  return startRequest(controller, std::move(request));
}

std::optional<PasteTarget::Outcome> DeliveryFixture::wait(const Finished& finished, const std::string& text) {
  waitFor([&] { return finished->has_value(); }, "The delivery of '" + text + "' must finish");
  // The first star opens the shared pointer, the second the outer optional, which the wait has
  // just seen filled.
  return **finished;
}

}  // namespace quedra::selftest
