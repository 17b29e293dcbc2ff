// The road of a transcript to the user: the clipboard first, so the text is never lost;
// then, when automatic paste is on or a paste was asked for, the frontmost other
// application's text input, after the user has let go of modifier keys; last the status
// line and, for a fresh dictation, the record in the history and the statistics. Owns the
// deliveries in flight; one that outlives this object changes nothing.
//
// Thread-compatible: used on the main thread only.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "Quedra/delivery/DeliveryDependencies.hpp"
#include "Quedra/delivery/PasteMemory.hpp"
#include "Quedra/delivery/PasteTarget.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "platform/core/Date.hpp"

namespace quedra {

class CancellableTask;
class HistoryStore;
class StatsStore;
struct ControllerServices;

class TranscriptDelivery {
 public:
  // Marks a delivery as the completion of a fresh dictation (not a re-paste): only such a
  // delivery is recorded in the history and the statistics.
  struct NewDictation {
    double recordingDuration = 0;  // seconds from the start of capture to the stop
  };

  // One transcript to deliver and what to tell when it is done.
  struct Request {
    std::string text;
    // When the work began; the status shows the time since.
    platform::Date start;
    DeliveryDependencies dependencies;
    // Prefixes the status with "Normalization unavailable · ".
    bool normalizationFailed = false;
    // Leads the status, before every other prefix ("Audio input was interrupted · ").
    std::string note;
    // Pastes even when automatic paste is off (Paste Last).
    bool pasteRequested = false;
    std::optional<NewDictation> newDictation;
    // The work the delivery belongs to: once it is cancelled the status is left alone.
    std::shared_ptr<CancellableTask> task;
    // Called once with the outcome (nullopt when no paste was attempted or it was cancelled).
    std::function<void(std::optional<PasteTarget::Outcome>)> done;
  };

  // What the road reads and writes of its owner; every part must outlive this object.
  // The services are read at each step, so replacing the main loop or the clock takes
  // effect at once.
  struct Context {
    const ControllerServices& services;
    Observable<std::string>& status;
    const Observable<bool>& autoPaste;
    const Observable<std::string>& loadedModel;
    HistoryStore& history;
    StatsStore& stats;
  };

  explicit TranscriptDelivery(Context context);
  ~TranscriptDelivery();
  TranscriptDelivery(const TranscriptDelivery&) = delete;
  TranscriptDelivery& operator=(const TranscriptDelivery&) = delete;

  // Starts the delivery of `request`; may finish in a later turn of the main loop (the
  // wait for modifier keys). Empty text only sets "No speech detected".
  void deliver(Request request);

 private:
  struct Run;

  void waitForModifiers(std::shared_ptr<Run> run, int check);
  void paste(std::shared_ptr<Run> run);
  void finish(std::shared_ptr<Run> run, PasteTarget::Outcome outcome);
  void settle(std::shared_ptr<Run> run, std::optional<std::string> finalStatus,
              std::optional<PasteTarget::Outcome> outcome = std::nullopt);
  void recordCompletion(const Run& run);

  Context context_;
  std::shared_ptr<bool> lifetime_ = std::make_shared<bool>(true);
  std::set<std::shared_ptr<Run>> runs_;
  PasteMemory pasteMemory_;
};

}  // namespace quedra
