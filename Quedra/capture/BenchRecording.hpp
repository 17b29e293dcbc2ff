// A recording made of replayed audio rather than a microphone: the live-preview bench
// appends buffers to the shared CaptureWriter itself, and the live preview attaches to
// this object exactly as to a microphone recording. Thread-safe as the writer is.
#pragma once

#include <memory>

#include "Quedra/capture/AudioRecording.hpp"
#include "Quedra/capture/CaptureWriter.hpp"

namespace quedra::LivePreviewBench {

class BenchRecording final : public AudioRecording {
 public:
  explicit BenchRecording(std::shared_ptr<CaptureWriter> writer) : writer_(std::move(writer)) {}

  const std::shared_ptr<CaptureWriter>& writer() const { return writer_; }

  // The bench measures no levels: always -160 for both.
  AudioLevels levels() const override { return {}; }
  // Finishes the writer (CaptureWriter::finish): must not be called with its lock held.
  void stop() override { writer_->finish(); }
  platform::Uuid addConsumer(Consumer consumer) override { return writer_->addConsumer(std::move(consumer)); }
  void removeConsumer(const platform::Uuid& id) override { writer_->removeConsumer(id); }

 private:
  std::shared_ptr<CaptureWriter> writer_;
};

}  // namespace quedra::LivePreviewBench
