// The live preview over the Parakeet models: a sliding-window streaming recognizer of the
// speech package, run over the model set the speech engine already holds, whose updates
// become words.
//
// `start` runs the preview on a thread of its own, which owns the recognizer and holds
// the models, the queued audio and the text handler, not this object: releasing the
// object does not stop it, `cancel` does. The recognizer keeps up with the audio (see
// rivulet::SlidingWindowAsrManager::Pacing::keepUp). Thread-safe.
#pragma once

#include <memory>
#include <span>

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
  // start: ...") and produces no text; the recording goes on.
  void start(TextHandler onText) override;
  void append(std::span<const float> samples) override;
  void cancel() override;

  struct Input;  // the queued audio, shared with the preview thread

 private:
  std::shared_ptr<const rivulet::AsrModels> models_;
  rivulet::SlidingWindowAsrConfig config_;
  std::shared_ptr<Input> input_;
};

}  // namespace quedra
