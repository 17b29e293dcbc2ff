// What an engine does with a recording while it is still being recorded, so that less is
// left to do once it stops: fed the recording's samples as its file will give them back,
// finished when the recording stops (and then handed to
// TranscriptionEngine::transcribeRecorded), cancelled when the recording is discarded.
//
// Implementations are thread-safe; `append` never waits for the engine's work. Releasing
// the last reference may wait for a model call to wind down: do it off the main thread.
#pragma once

#include <span>

namespace quedra {

class EarlyTranscription {
 public:
  virtual ~EarlyTranscription() = default;
  // The next 16 kHz mono samples of the recording.
  virtual void append(std::span<const float> samples) = 0;
  // The recording has stopped: no audio follows.
  virtual void finish() = 0;
  // The recording was discarded: whatever was done for it is dropped.
  virtual void cancel() = 0;
};

}  // namespace quedra
