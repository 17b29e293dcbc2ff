/*
 * Runs a transcript through the normalizer and the delivery with in-memory replacements at the
 * desktop's edges, then reports what was pasted. The constructor wires callbacks that grant
 * permission, offer an eligible target and count key events; pasteOf resets the count and the kept
 * text, delivers, and reads both back. Calls must not overlap, because they share those two.
 */
#include "Quedra/modes/BenchDelivery.hpp"

#include "Quedra/delivery/PasteboardWriting.hpp"
#include "Quedra/runtime/CancellableTask.hpp"
#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/stores/BuiltinNormalizer.hpp"
#include "Quedra/stores/InMemoryHistoryStorage.hpp"
#include "Quedra/stores/InMemoryStatsStorage.hpp"
#include "platform/core/Clock.hpp"

namespace quedra::LivePreviewBench {

class BenchDelivery::KeptPasteboard final : public PasteboardWriting {
 public:
  bool setTranscript(const std::string& text) override {
    kept = text;
    return true;
  }
  std::string kept;
};

BenchDelivery::BenchDelivery()
    : pasteboard_(std::make_shared<KeptPasteboard>()),
      normalizer_(std::make_unique<BuiltinNormalizer>()),
      loadedModel_(ParakeetConfiguration::kModelID),
      history_(std::make_shared<InMemoryHistoryStorage>()),
      stats_(std::make_shared<InMemoryStatsStorage>()) {
  services_.clock = platform::Clock::system();
  DeliveryDependencies& delivery = services_.delivery;
  delivery.pasteboard = pasteboard_;
  delivery.permissionChecker = [] { return true; };
  delivery.targetResolver = [] {
    PasteTarget target;
    target.pid = 1;
    target.hasFocusedWindow = true;
    target.isEligible = true;
    return std::optional<PasteTarget>(target);
  };
  delivery.modifiersChecker = [](const std::function<void(bool)>& answer) { answer(true); };
  // Captures `this`, so the object must stay alive and in place while a delivery can post keys.
  delivery.eventPoster = [this](const KeyboardEvent&, std::int32_t) { ++keysSent_; };
  delivery.destinationName = [](std::int32_t) { return std::optional<std::string>("editor"); };
  delivery.quedraIsFrontmost = [] { return false; };
  delivery.frontmostApp = [] { return std::optional<DestinationApp>(); };
  road_ = std::make_unique<TranscriptDelivery>(
      TranscriptDelivery::Context{services_, status_, autoPaste_, loadedModel_, history_, stats_});
}

BenchDelivery::~BenchDelivery() = default;

std::string BenchDelivery::pasteOf(const std::string& transcript, double recordingSeconds) {
  std::string text = transcript;
  if (!text.empty()) {
    try {
      text = normalizer_->normalize(transcript);
    } catch (const std::exception&) {
      text = transcript;  // delivered raw, as the application does
    }
  }
  // Cleared per call, or an earlier paste's keys and text would count for this one.
  keysSent_ = 0;
  pasteboard_->kept.clear();
  TranscriptDelivery::Request request;
  request.text = std::move(text);
  // Taken after normalizing, so the time spent there is not part of what is measured from `start`.
  request.start = services_.clock->now();
  request.dependencies = services_.delivery;
  request.newDictation = TranscriptDelivery::NewDictation{recordingSeconds};
  request.task = std::make_shared<CancellableTask>();
  road_->deliver(std::move(request));
  // Exactly two key events count as a paste; with any other number the result is empty, even if
  // the text reached the clipboard. Events posted after deliver returns would be missed.
  return keysSent_ == 2 ? pasteboard_->kept : std::string();
}

}  // namespace quedra::LivePreviewBench
