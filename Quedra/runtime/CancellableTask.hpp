// A piece of the controller's work that may be cancelled: the transcription of a
// dictation, or one Paste Last. Cancelling only marks the task; the work tests the mark
// at its own points and hands its token to what it waits for. Thread-safe.
#pragma once

#include <stop_token>

namespace quedra {

class CancellableTask {
 public:
  void cancel() { stop_.request_stop(); }
  bool isCancelled() const { return stop_.stop_requested(); }
  std::stop_token token() const { return stop_.get_token(); }

 private:
  std::stop_source stop_;
};

}  // namespace quedra
