/*
 * Queues recorded audio and turns it into live text on two threads of its own. `append` puts
 * blocks into the shared Input; the worker in runPreview takes them out and feeds the recognizer,
 * while a publisher thread reads the recognizer's updates and calls the text handler. `cancel`
 * closes the queue and requests a stop, which ends the worker's loop; the worker then ends the
 * publisher before it cancels the recognizer.
 */
#include "Quedra/speech/parakeet/SlidingWindowPreview.hpp"

#include <condition_variable>
#include <deque>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "Rivulet/asr/parakeet/slidingwindow/SlidingWindowAsrManager.hpp"
#include "platform/audio/PcmBuffer.hpp"
#include "platform/core/Log.hpp"

namespace quedra {

struct SlidingWindowPreview::Input {
  platform::Mutex mutex;
  std::condition_variable_any changed;
  std::deque<std::vector<float>> blocks QUEDRA_GUARDED_BY(mutex);
  bool finished QUEDRA_GUARDED_BY(mutex) = false;
  // Needs no guard: std::stop_source may be used from several threads at once.
  std::stop_source stop;

  // The next block; nullopt once the input is finished and empty, or cancelled.
  std::optional<std::vector<float>> next() {
    platform::MutexLock lock(mutex);
    changed.wait(mutex, [&]() QUEDRA_REQUIRES(mutex) { return !blocks.empty() || finished; });
    // A stop drops whatever is still queued: with three blocks waiting, the next call returns
    // nullopt and none of them is decoded.
    if (blocks.empty() || stop.stop_requested()) return std::nullopt;
    std::vector<float> block = std::move(blocks.front());
    blocks.pop_front();
    return block;
  }
};

namespace {

const platform::Logger& logger() {
  static const platform::Logger instance("local.quedra.app", "live-preview");
  return instance;
}

// Turns every update into the words of all token timings so far, until the stream ends
// or `stop` is requested.
void publishWords(rivulet::SlidingWindowAsrManager::UpdateStream updates, const std::stop_token& stop,
                  const PreviewStreamer::TextHandler& onText) {
  std::vector<rivulet::TokenTiming> timings;
  while (auto update = updates.next(stop)) {
    // Timings pile up over the whole stream, so each call of the handler gets the full text so
    // far, not an addition: after updates of 3 and 2 timings, the second call builds its words
    // from 5.
    timings.insert(timings.end(), update->tokenTimings.begin(), update->tokenTimings.end());
    onText(LivePreviewText{rivulet::buildWordTimings(timings)});
  }
}

// Declared ahead because `start` calls it; the definition further down belongs to the same unnamed
// namespace.
void runPreview(std::shared_ptr<const rivulet::AsrModels> models, rivulet::SlidingWindowAsrConfig config,
                std::shared_ptr<SlidingWindowPreview::Input> input, PreviewStreamer::TextHandler onText);

}  // namespace

rivulet::SlidingWindowAsrConfig SlidingWindowPreview::previewConfig() {
  // A full window spans 4 + 1.5 + 1 = 6.5 s of audio for every 1.5 s of new text.
  return {.chunkSeconds = 1.5,
          .hypothesisChunkSeconds = 1.5,
          .leftContextSeconds = 4.0,
          .rightContextSeconds = 1.0,
          .minContextForConfirmation = 10.0,
          .confirmationThreshold = 0.85};
}

SlidingWindowPreview::SlidingWindowPreview(std::shared_ptr<const rivulet::AsrModels> models,
                                           rivulet::SlidingWindowAsrConfig config)
    : models_(std::move(models)), config_(std::move(config)), input_(std::make_shared<Input>()) {}

SlidingWindowPreview::~SlidingWindowPreview() {
  // Must come before the join: without it the worker would wait in Input::next for blocks that no
  // longer come.
  cancel();
  if (worker_.joinable()) worker_.join();
}

void SlidingWindowPreview::start(TextHandler onText) {
  // The thread stays joinable even after its run has ended, so a second call does nothing, also
  // after `cancel`.
  if (worker_.joinable()) return;
  // The lambda holds copies and shared pointers rather than `this`, so the worker never touches
  // the members.
  worker_ =
      std::thread([models = models_, config = config_, input = input_, onText = std::move(onText)]() mutable {
        runPreview(std::move(models), std::move(config), std::move(input), std::move(onText));
      });
}

void SlidingWindowPreview::append(std::span<const float> samples) {
  {
    platform::MutexLock lock(input_->mutex);
    if (input_->finished) return;
    // Copied, because the span's memory belongs to the caller and the worker reads the block
    // later.
    input_->blocks.emplace_back(samples.begin(), samples.end());
  }
  input_->changed.notify_all();
}

void SlidingWindowPreview::cancel() {
  {
    platform::MutexLock lock(input_->mutex);
    // Set under the mutex, so that a worker about to sleep cannot miss the change and the
    // notification after it.
    input_->finished = true;
  }
  input_->stop.request_stop();
  input_->changed.notify_all();
}

namespace {

void runPreview(std::shared_ptr<const rivulet::AsrModels> models, rivulet::SlidingWindowAsrConfig config,
                std::shared_ptr<SlidingWindowPreview::Input> input, PreviewStreamer::TextHandler onText) {
  rivulet::SlidingWindowAsrManager manager(std::move(config),
                                           rivulet::SlidingWindowAsrManager::Pacing::keepUp);
  std::optional<rivulet::SlidingWindowAsrManager::UpdateStream> updates;
  try {
    manager.loadModels(*models);
    updates = manager.transcriptionUpdates();
    manager.startStreaming(rivulet::AudioSource::microphone);
  } catch (const std::exception& error) {
    logger().error(std::string("Live preview failed to start: ") + error.what());
    manager.cancel();
    return;
  }
  // Text gets a thread of its own because this one is busy waiting for blocks and feeding them.
  std::jthread publisher(
      [updates = std::move(*updates), onText = std::move(onText)](std::stop_token stop) mutable {
        publishWords(std::move(updates), stop, onText);
      });
  while (auto block = input->next()) manager.streamAudio(platform::PcmBuffer::monoFloat(*block, 16000));
  // No text after the end: the publisher stops before the recognizer winds down.
  publisher.request_stop();
  // Waits for a handler call in progress, so a handler that blocks also holds up the destructor,
  // which joins this thread.
  publisher.join();
  manager.cancel();
}

}  // namespace
}  // namespace quedra
