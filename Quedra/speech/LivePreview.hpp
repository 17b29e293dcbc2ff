// A live preview attached to a running recording: every converted buffer of the
// recording goes to the preview engine, and every text the engine produces goes to the
// owner's handler until `end`.
//
// The recording's capture thread only queues its buffers here; a feeder thread of this
// object's own hands them to the engine. Whatever the engine does in `append`, the
// capture thread (which also feeds the file and the level meter) never waits for it.
//
// Thread-safe; `end` is called once, by the owner. The destructor waits for the feeder
// and then releases the engine, whose own destructor may wait for its work to wind down:
// destroy an ended preview where that may block (off the main thread).
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/speech/PreviewStreamer.hpp"
#include "platform/core/Uuid.hpp"

namespace quedra {

class LivePreview {
 public:
  // Attaches `streamer` to `recording` and starts it. `onText` runs on the engine's
  // thread, never after `end` has returned and never twice at once.
  LivePreview(std::shared_ptr<PreviewStreamer> streamer, std::shared_ptr<AudioRecording> recording,
              PreviewStreamer::TextHandler onText);
  // Ends the preview when the owner has not, then waits for the feeder.
  ~LivePreview();
  LivePreview(const LivePreview&) = delete;
  LivePreview& operator=(const LivePreview&) = delete;

  // Stops text reaching the owner, detaches from the recording, drops the audio not yet
  // handed over and cancels the engine. Returns without waiting for the engine.
  void end();

 private:
  struct Delivery;  // the owner's handler and the ended flag, under one lock
  struct Feed;      // the buffers on their way from the capture thread to the engine

  void feedEngine();

  std::shared_ptr<PreviewStreamer> streamer_;
  std::shared_ptr<AudioRecording> recording_;
  platform::Uuid consumer_;
  std::shared_ptr<Delivery> delivery_;
  std::shared_ptr<Feed> feed_;
  bool ended_ = false;  // the owner's thread only
  std::thread feeder_;  // last: it reads the members above
};

}  // namespace quedra
