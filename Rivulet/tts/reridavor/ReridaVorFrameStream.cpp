/*
 * Lets a reader pull frames while a producer runs on its own thread. Yielded frames pass through
 * an AsyncStream, and the producer's result closes it: true finishes, false or an exception fails
 * it.
 */
#include "Rivulet/tts/reridavor/ReridaVorFrameStream.hpp"

#include "Rivulet/core/CancellationError.hpp"

namespace rivulet {

ReridaVorFrameStream::ReridaVorFrameStream(Producer produce)
    : ReridaVorFrameStream(std::move(produce), AsyncStream<ReridaVorAudioFrame>::make()) {}

ReridaVorFrameStream::ReridaVorFrameStream(Producer produce, Ends ends) : frames_(std::move(ends.first)) {
  worker_ = std::jthread([continuation = ends.second, produce = std::move(produce)](std::stop_token stop) {
    try {
      const bool finished =
          produce([&continuation](ReridaVorAudioFrame frame) { continuation.yield(std::move(frame)); }, stop);
      if (finished) {
        continuation.finish();
      } else {
        continuation.fail(std::make_exception_ptr(CancellationError()));
      }
    } catch (...) {
      continuation.fail(std::current_exception());
    }
  });
}

ReridaVorFrameStream::~ReridaVorFrameStream() { cancel(); }

void ReridaVorFrameStream::cancel() {
  worker_.request_stop();
  // The joinable check lets the destructor call this again after an explicit cancel().
  if (worker_.joinable()) worker_.join();
}

std::optional<ReridaVorAudioFrame> ReridaVorFrameStream::next(std::stop_token stop) {
  std::optional<ReridaVorAudioFrame> frame = frames_.next(stop);
  // An empty result may mean the end or a stopped wait; a requested stop is always reported as
  // cancellation.
  if (!frame && stop.stop_requested()) throw CancellationError();
  return frame;
}

}  // namespace rivulet
