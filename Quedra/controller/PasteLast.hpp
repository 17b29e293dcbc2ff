// Paste Last: delivers the newest history entry again, pasting it even when automatic
// paste is off and recording nothing. One request runs at a time; a new one, or a
// dictation starting, cancels the previous.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Quedra/controller/ControllerPhase.hpp"
#include "Quedra/runtime/Observable.hpp"

namespace quedra {

class CancellableTask;
class TranscriptDelivery;
struct ControllerServices;

class PasteLast {
 public:
  // What Paste Last reads of its owner; every part must outlive this object. The services
  // (the main loop, the clock and delivery's dependencies) are read at each step.
  struct Context {
    const ControllerServices& services;
    // Only idle pastes.
    const Observable<ControllerPhase>& phase;
    TranscriptDelivery& delivery;
    // Text of the newest history entry, if any.
    std::function<std::optional<std::string>()> newestTranscript;
  };

  explicit PasteLast(Context context);
  // Cancels the request in flight.
  ~PasteLast();
  PasteLast(const PasteLast&) = delete;
  PasteLast& operator=(const PasteLast&) = delete;

  // When idle with a transcript in the history, cancels the previous request and delivers
  // the newest transcript in the next turn of the main loop.
  void paste();
  // Cancels the request in flight, if any.
  void cancel();
  // The request in flight; nullptr once it has finished or was cancelled.
  const std::shared_ptr<CancellableTask>& task() const { return task_; }

 private:
  void deliver(std::shared_ptr<CancellableTask> task, std::function<void()> done);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  std::shared_ptr<CancellableTask> task_;
};

}  // namespace quedra
