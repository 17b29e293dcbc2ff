#include "Quedra/speech/LivePreview.hpp"

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace quedra {

struct LivePreview::Delivery {
  platform::Mutex lock;
  bool ended QUEDRA_GUARDED_BY(lock) = false;
  PreviewStreamer::TextHandler onText;
};

LivePreview::LivePreview(std::shared_ptr<PreviewStreamer> streamer, std::shared_ptr<AudioRecording> recording,
                         PreviewStreamer::TextHandler onText)
    : streamer_(std::move(streamer)),
      recording_(std::move(recording)),
      delivery_(std::make_shared<Delivery>()) {
  delivery_->onText = std::move(onText);
  // Buffers flow from now on; the engine queues them until it has started.
  consumer_ = recording_->addConsumer(
      [streamer = std::weak_ptr<PreviewStreamer>(streamer_)](std::span<const float> samples) {
        if (auto engine = streamer.lock()) engine->append(samples);
      });
  streamer_->start([delivery = std::weak_ptr<Delivery>(delivery_)](const LivePreviewText& text) {
    const auto alive = delivery.lock();
    if (!alive) return;
    platform::MutexLock lock(alive->lock);
    if (!alive->ended) alive->onText(text);
  });
}

LivePreview::~LivePreview() {
  // An owner that goes away without ending would leave the engine waiting for audio.
  if (!ended_) end();
}

void LivePreview::end() {
  ended_ = true;
  {
    // Waits for a delivery in progress: none runs after this block.
    platform::MutexLock lock(delivery_->lock);
    delivery_->ended = true;
  }
  recording_->removeConsumer(consumer_);
  streamer_->cancel();
}

}  // namespace quedra
