// A live preview attached to a running recording: every converted buffer of the
// recording goes to the preview engine, and every text the engine produces goes to the
// owner's handler until `end`. Thread-safe; `end` is called once, by the owner.
#pragma once

#include <functional>
#include <memory>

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
  // Ends the preview when the owner has not.
  ~LivePreview();
  LivePreview(const LivePreview&) = delete;
  LivePreview& operator=(const LivePreview&) = delete;

  // Stops text reaching the owner, detaches from the recording and cancels the engine.
  void end();

 private:
  struct Delivery;  // the owner's handler and the ended flag, under one lock

  std::shared_ptr<PreviewStreamer> streamer_;
  std::shared_ptr<AudioRecording> recording_;
  platform::Uuid consumer_;
  std::shared_ptr<Delivery> delivery_;
  bool ended_ = false;  // the owner's thread only
};

}  // namespace quedra
