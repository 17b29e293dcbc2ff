// The live preview over the Parakeet models: a sliding-window streaming recognizer of the
// speech package, run over the model set the speech engine already holds, whose updates
// become words.
//
// `start` runs the preview on a thread this object owns; the thread holds the recognizer,
// a reference to the models, the queued audio and the text handler. `cancel` asks it to
// wind down and returns at once; the destructor cancels and then waits for the thread, so
// once it returns the preview holds no models any more (libtorch's static destructors
// must never race a model released late on a thread nobody waits for). The wait lasts at
// most until the window in the models ends: destroy it where that may block. The
// recognizer keeps up with the audio (see rivulet::SlidingWindowAsrManager::Pacing::keepUp).
//
// Thread-safe, except that `start` and the destructor belong to the owner, and the
// destructor must not run on the preview's own thread (from the text handler).
#pragma once

#include <memory>
#include <span>
#include <thread>

#include "Quedra/speech/PreviewStreamer.hpp"
#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrConfig.hpp"
#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace quedra {

class SlidingWindowPreview final : public PreviewStreamer {
 public:
  // Chunk 1.5 s, left context 4 s, right context 1 s, confirmation after 10 s at 0.85:
  // text appears 2.5 s into a recording and then every 1.5 s.
  static rivulet::SlidingWindowAsrConfig previewConfig();

  SlidingWindowPreview(std::shared_ptr<const rivulet::AsrModels> models,
                       rivulet::SlidingWindowAsrConfig config);
  ~SlidingWindowPreview() override;

  // A failure to load the models or start the stream is logged ("Live preview failed to
  // start: ...") and produces no text; the recording goes on. Once per preview.
  void start(TextHandler onText) override;
  void append(std::span<const float> samples) override;
  void cancel() override;

  struct Input;  // the queued audio, shared with the preview thread

 private:
  std::shared_ptr<const rivulet::AsrModels> models_;
  rivulet::SlidingWindowAsrConfig config_;
  std::shared_ptr<Input> input_;
  std::thread worker_;  // joinable from `start` until the destructor
};

}  // namespace quedra
