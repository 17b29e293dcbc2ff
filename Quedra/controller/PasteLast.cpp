/*
 * Delivers the newest transcript again in two steps: `paste` replaces the current task and posts
 * to the main loop, and `deliver` builds the request in that later turn. `task_` marks the request
 * that counts, and the completion callback holds its own task to compare with it, so a late finish
 * cannot clear a newer request.
 */
#include "Quedra/controller/PasteLast.hpp"

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/runtime/MainLoop.hpp"

namespace quedra {

PasteLast::PasteLast(Context context) : context_(std::move(context)) {}

PasteLast::~PasteLast() {
  // Work still running finds its task cancelled and changes nothing.
  if (task_) task_->cancel();
}

void PasteLast::paste() {
  if (!context_.newestTranscript() || context_.phase() != ControllerPhase::idle) return;
  if (task_) task_->cancel();
  auto task = std::make_shared<CancellableTask>();
  task_ = task;
  context_.services.mainLoop->post([alive = std::weak_ptr<bool>(lifetime_), this, task] {
    if (!alive.lock()) return;
    deliver(task, [alive, this, task] {
      if (alive.lock() && !task->isCancelled() && task_ == task) task_.reset();
    });
  });
}

void PasteLast::cancel() {
  if (!task_) return;
  task_->cancel();
  task_.reset();
}

void PasteLast::deliver(std::shared_ptr<CancellableTask> task, std::function<void()> done) {
  const auto newest = context_.newestTranscript();
  // The phase or history may have changed since `paste` tested them; `done` still runs here, so
  // the task does not linger in `task_`.
  if (!newest || context_.phase() != ControllerPhase::idle) return done();
  TranscriptDelivery::Request request;
  request.text = *newest;
  request.start = context_.services.clock->now();
  request.dependencies = context_.services.delivery;
  request.pasteRequested = true;
  request.task = std::move(task);
  request.done = [done = std::move(done)](std::optional<PasteTarget::Outcome>) { done(); };
  context_.delivery.deliver(std::move(request));
}

}  // namespace quedra
