// An engine's early transcription attached to a running recording: every converted buffer
// reaches it, on the capture thread, as the recording's 16-bit file will give it back, so
// that what the engine does early is done on the very samples it transcribes at the end.
//
// Thread-compatible: one owner calls `finish` or `cancel`; the capture thread only appends.
#pragma once

#include <memory>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/speech/EarlyTranscription.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class EarlyTranscriptionFeed {
 public:
  // Attaches `early` to `recording`; a null `early` makes a feed that does nothing.
  EarlyTranscriptionFeed(std::shared_ptr<EarlyTranscription> early,
                         std::shared_ptr<AudioRecording> recording);
  // Cancels the work unless it was finished or cancelled.
  ~EarlyTranscriptionFeed();
  EarlyTranscriptionFeed(const EarlyTranscriptionFeed&) = delete;
  EarlyTranscriptionFeed& operator=(const EarlyTranscriptionFeed&) = delete;

  // Call once the recording has stopped (its file complete): detaches, finishes the work
  // and hands it over (null for a feed that does nothing, or after `cancel`).
  std::shared_ptr<EarlyTranscription> finish();
  // Detaches, cancels the work and hands it over for release (null as above).
  std::shared_ptr<EarlyTranscription> cancel();

 private:
  void detach();

  std::shared_ptr<EarlyTranscription> early_;
  std::shared_ptr<AudioRecording> recording_;
  platform::Uuid consumer_;
};

}  // namespace quedra
