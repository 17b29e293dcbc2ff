// A long-lived ReridaVOR speaker for text that arrives piece by piece: `enqueue` hands it
// a text (one utterance), its frames come out in order while later text still arrives,
// `finish` lets it end after the text already given, `cancel` stops it. The voice is
// conditioned once; every chunk starts from a copy of that state, while the Mimi state
// and the noise run on, so the session is one continuous signal. Frames carry the
// utterance's number from 0. Destroying the session stops and joins its worker.
// Thread-safe; one frame reader.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

#include "Rivulet/core/AsyncStream.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFrameGenerator.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFrameStream.hpp"

namespace rivulet {

class ReridaVorSession {
 public:
  // Starts generating at once from the conditioned generator.
  ReridaVorSession(ReridaVorFrameGenerator generator, std::int64_t maxTokensPerChunk);
  ReridaVorSession(const ReridaVorSession&) = delete;
  ReridaVorSession& operator=(const ReridaVorSession&) = delete;

  // Queues one text; ignored after finish() or cancel().
  void enqueue(std::string text);
  // No more text: the frames end once the queued text is spoken.
  void finish();
  // Stops at the next check and waits for the worker; the frames then end with
  // CancellationError and queued text is not spoken. Harmless when repeated.
  void cancel();

  // The next frame; nullopt once everything given before finish() was spoken. Throws a
  // generation error (after which nothing more is spoken) or CancellationError.
  std::optional<ReridaVorAudioFrame> nextFrame(std::stop_token stop = {}) {
    return frames_->next(std::move(stop));
  }

 private:
  using TextEnds = std::pair<AsyncStream<std::string>, AsyncStream<std::string>::Continuation>;
  ReridaVorSession(ReridaVorFrameGenerator generator, std::int64_t maxTokensPerChunk, TextEnds texts);

  AsyncStream<std::string> texts_;
  AsyncStream<std::string>::Continuation textInput_;
  std::int64_t maxTokensPerChunk_;
  std::unique_ptr<ReridaVorFrameStream> frames_;  // last: its worker reads the members above
};

}  // namespace rivulet
