// The Parakeet engine's early transcription: the long-audio windows of a recording decoded
// while it is recorded (rivulet::EarlyWindows), whose memo the engine's run over the
// stopped recording takes them from. Thread-safe; destroying it stops the window in
// progress and waits for it.
#pragma once

#include <memory>

#include "Quedra/speech/EarlyTranscription.hpp"
#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"

namespace quedra {

class ParakeetEarlyTranscription final : public EarlyTranscription {
 public:
  // `windows` (not null) decode with the models of `engine`, the only engine that may
  // take them.
  ParakeetEarlyTranscription(std::unique_ptr<rivulet::EarlyWindows> windows, const void* engine)
      : windows_(std::move(windows)), engine_(engine) {}

  void append(std::span<const float> samples) override { windows_->append(samples); }
  void finish() override { windows_->finish(); }
  void cancel() override { windows_->cancel(); }

  const std::shared_ptr<rivulet::WindowMemo>& memo() const { return windows_->memo(); }
  bool belongsTo(const void* engine) const { return engine == engine_; }
  // Returns once the windows of the audio so far are decoded (tests).
  void waitUntilIdle() { windows_->waitUntilIdle(); }

 private:
  std::unique_ptr<rivulet::EarlyWindows> windows_;
  const void* engine_;
};

}  // namespace quedra
