#include "Quedra/speech/LivePreview.hpp"

#include <condition_variable>
#include <deque>
#include <optional>
#include <vector>

#include "platform/core/Mutex.hpp"
#include "platform/core/ThreadAnnotations.hpp"

namespace quedra {

struct LivePreview::Delivery {
  platform::Mutex lock;
  bool ended QUEDRA_GUARDED_BY(lock) = false;
  PreviewStreamer::TextHandler onText;
};

struct LivePreview::Feed {
  platform::Mutex lock;
  std::condition_variable_any changed;
  std::deque<std::vector<float>> blocks QUEDRA_GUARDED_BY(lock);
  bool ended QUEDRA_GUARDED_BY(lock) = false;

  // On the capture thread: queues and returns, whatever the engine is doing.
  void push(std::span<const float> samples) {
    {
      platform::MutexLock locked(lock);
      if (ended) return;
      blocks.emplace_back(samples.begin(), samples.end());
    }
    changed.notify_one();
  }

  // The next block; nullopt once ended (what is still queued is dropped).
  std::optional<std::vector<float>> next() {
    platform::MutexLock locked(lock);
    changed.wait(lock, [&]() QUEDRA_REQUIRES(lock) { return !blocks.empty() || ended; });
    if (ended) return std::nullopt;
    std::vector<float> block = std::move(blocks.front());
    blocks.pop_front();
    return block;
  }

  void end() {
    {
      platform::MutexLock locked(lock);
      ended = true;
      blocks.clear();
    }
    changed.notify_all();
  }
};

LivePreview::LivePreview(std::shared_ptr<PreviewStreamer> streamer, std::shared_ptr<AudioRecording> recording,
                         PreviewStreamer::TextHandler onText)
    : streamer_(std::move(streamer)),
      recording_(std::move(recording)),
      delivery_(std::make_shared<Delivery>()),
      feed_(std::make_shared<Feed>()) {
  delivery_->onText = std::move(onText);
  streamer_->start([delivery = std::weak_ptr<Delivery>(delivery_)](const LivePreviewText& text) {
    const auto alive = delivery.lock();
    if (!alive) return;
    platform::MutexLock lock(alive->lock);
    if (!alive->ended) alive->onText(text);
  });
  feeder_ = std::thread([this] { feedEngine(); });
  // Buffers flow from now on; the feed holds them until the feeder hands them over.
  consumer_ =
      recording_->addConsumer([feed = feed_](std::span<const float> samples) { feed->push(samples); });
}

LivePreview::~LivePreview() {
  // An owner that goes away without ending would leave the engine waiting for audio.
  if (!ended_) end();
  feeder_.join();
}

void LivePreview::end() {
  ended_ = true;
  {
    // Waits for a delivery in progress: none runs after this block.
    platform::MutexLock lock(delivery_->lock);
    delivery_->ended = true;
  }
  recording_->removeConsumer(consumer_);
  feed_->end();
  streamer_->cancel();
}

void LivePreview::feedEngine() {
  while (auto block = feed_->next()) streamer_->append(*block);
}

}  // namespace quedra
