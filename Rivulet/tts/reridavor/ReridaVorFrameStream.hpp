// Frames of one synthesis read while later frames are still being made: a worker thread
// runs the generator and pushes every frame into an unbounded buffer. The stream ends
// normally after the last chunk, with the generation's error, or with CancellationError
// once cancelled; it never ends as if the text had been spoken when it was not. Dropping
// the stream stops the worker and waits for it. One reader; thread-safe.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <thread>

#include "Rivulet/core/AsyncStream.hpp"
#include "Rivulet/tts/reridavor/ReridaVorAudioFrame.hpp"

namespace rivulet {

class ReridaVorFrameStream {
 public:
  // Runs `produce` on the worker: it hands frames to its first argument and returns true
  // when everything was produced, false when it stopped on the token.
  using Producer =
      std::function<bool(const std::function<void(ReridaVorAudioFrame)>& yield, const std::stop_token& stop)>;

  explicit ReridaVorFrameStream(Producer produce);
  ~ReridaVorFrameStream();
  ReridaVorFrameStream(const ReridaVorFrameStream&) = delete;
  ReridaVorFrameStream& operator=(const ReridaVorFrameStream&) = delete;

  // The next frame; nullopt at the normal end. Throws the generation's error, or
  // CancellationError after cancel() or when `stop` is requested while waiting.
  std::optional<ReridaVorAudioFrame> next(std::stop_token stop = {});
  // Stops generation at its next check and waits for the worker.
  void cancel();

 private:
  using Ends = std::pair<AsyncStream<ReridaVorAudioFrame>, AsyncStream<ReridaVorAudioFrame>::Continuation>;
  ReridaVorFrameStream(Producer produce, Ends ends);

  AsyncStream<ReridaVorAudioFrame> frames_;
  std::jthread worker_;
};

}  // namespace rivulet
