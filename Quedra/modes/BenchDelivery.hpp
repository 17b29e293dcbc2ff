// The end of a dictation's road in the live-preview bench, as the application takes it after
// the transcript: the built-in normalizer, then the delivery (the clipboard, the history and
// statistics records, the paste keys). The desktop is left out: the clipboard keeps the text,
// the paste target is a made-up window whose keys are counted, and the stores are in memory,
// so the bench runs without a display and changes nothing of the user's.
#pragma once

#include <memory>
#include <string>

#include "Quedra/controller/ControllerServices.hpp"
#include "Quedra/controller/TranscriptDelivery.hpp"
#include "Quedra/runtime/Observable.hpp"
#include "Quedra/stores/HistoryStore.hpp"
#include "Quedra/stores/StatsStore.hpp"
#include "Quedra/stores/TextNormalizing.hpp"

namespace quedra::LivePreviewBench {

class BenchDelivery {
 public:
  BenchDelivery();
  ~BenchDelivery();

  // Normalizes `transcript` (the raw one when the normalizer fails, as the application does)
  // and delivers it with auto-paste on; returns the text the paste put in, empty when
  // nothing was pasted.
  std::string pasteOf(const std::string& transcript, double recordingSeconds);

 private:
  class KeptPasteboard;

  std::shared_ptr<KeptPasteboard> pasteboard_;
  std::unique_ptr<TextNormalizing> normalizer_;
  ControllerServices services_;
  Observable<std::string> status_{""};
  Observable<bool> autoPaste_{true};
  Observable<std::string> loadedModel_;
  HistoryStore history_;
  StatsStore stats_;
  std::unique_ptr<TranscriptDelivery> road_;
  int keysSent_ = 0;
};

}  // namespace quedra::LivePreviewBench
