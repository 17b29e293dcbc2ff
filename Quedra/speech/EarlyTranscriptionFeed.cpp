/*
 * Forwards a recording's buffers to an early transcription until finish, cancel or destruction
 * detaches the consumer and ends the work.
 */
#include "Quedra/speech/EarlyTranscriptionFeed.hpp"

#include <utility>

#include "Quedra/capture/CaptureWriter.hpp"

namespace quedra {

EarlyTranscriptionFeed::EarlyTranscriptionFeed(std::shared_ptr<EarlyTranscription> early,
                                               std::shared_ptr<AudioRecording> recording)
    : early_(std::move(early)), recording_(std::move(recording)) {
  // A feed without a recording drops its work too, so a non-null early_ means a consumer was
  // attached.
  if (!early_ || !recording_) {
    early_.reset();
    return;
  }
  consumer_ = recording_->addConsumer([early = early_](std::span<const float> samples) {
    const std::vector<float> written = CaptureWriter::asWritten(samples);
    early->append(written);
  });
}

EarlyTranscriptionFeed::~EarlyTranscriptionFeed() {
  if (early_) cancel();
}

void EarlyTranscriptionFeed::detach() { recording_->removeConsumer(consumer_); }

std::shared_ptr<EarlyTranscription> EarlyTranscriptionFeed::finish() {
  if (!early_) return nullptr;
  // Detached first, since no audio may follow finish().
  detach();
  early_->finish();
  // Emptying early_ makes later calls return null and keeps the destructor from cancelling
  // finished work.
  return std::exchange(early_, nullptr);
}

std::shared_ptr<EarlyTranscription> EarlyTranscriptionFeed::cancel() {
  if (!early_) return nullptr;
  detach();
  early_->cancel();
  return std::exchange(early_, nullptr);
}

}  // namespace quedra
