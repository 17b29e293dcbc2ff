// Delivering a transcript through the controller's delivery road, and Paste Last, which
// delivers the newest history entry again without recording it.
#include "Quedra/controller/Controller.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/runtime/MainLoop.hpp"

namespace quedra {

void Controller::deliverTranscript(DeliveryRequest request) {
  transcriptDelivery_->deliver(std::move(request));
}

void Controller::pasteLastTranscript() {
  // This test runs before the cancel below, so a call with no history or outside idle leaves a
  // pending paste untouched.
  if (!newestTranscript() || phase() != Phase::idle) return;
  // A newer call replaces the older one; the older token stays cancelled, so its done callback
  // leaves the slot alone.
  if (pasteLastTask_) pasteLastTask_->cancel();
  auto task = std::make_shared<CancellableTask>();
  pasteLastTask_ = task;
  mainLoop->post(weakly([task](Controller& c) {
    c.deliverPasteLast(task, [&c, task] {
      if (!task->isCancelled() && c.pasteLastTask_ == task) c.pasteLastTask_.reset();
    });
  }));
}

void Controller::deliverPasteLast(std::shared_ptr<CancellableTask> task, std::function<void()> done) {
  const auto newest = newestTranscript();
  // The posted work runs later, when a dictation may already have begun, so both conditions are
  // tested again. Calling done even here lets the caller's callback clear pasteLastTask_.
  if (!newest || phase() != Phase::idle) return done();
  DeliveryRequest request;
  request.text = *newest;
  request.start = clock->now();
  request.dependencies = delivery;
  request.pasteRequested = true;
  request.task = std::move(task);
  request.done = [done = std::move(done)](std::optional<PasteTarget::Outcome>) { done(); };
  deliverTranscript(std::move(request));
}

}  // namespace quedra
