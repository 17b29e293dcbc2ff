/*
 * Runs a worker that turns queued texts into one ordered stream of audio frames. enqueue feeds the
 * text stream; the worker takes one text at a time, trims it, splits it into chunks and has the
 * generator speak them, and nextFrame reads the result. finish closes the input, whereas cancel
 * stops the worker before closing it.
 */
#include "Rivulet/tts/reridavor/ReridaVorSession.hpp"

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/tts/common/TtsTextCharacters.hpp"
#include "Rivulet/tts/reridavor/ReridaVorTextChunker.hpp"

namespace rivulet {
namespace {

const AppLogger& reridaVorSessionLogger() { return AppLogger::shared("ReridaVorSession"); }

}  // namespace

ReridaVorSession::ReridaVorSession(ReridaVorFrameGenerator generator, std::int64_t maxTokensPerChunk)
    : ReridaVorSession(std::move(generator), maxTokensPerChunk, AsyncStream<std::string>::make()) {}

ReridaVorSession::ReridaVorSession(ReridaVorFrameGenerator generator, std::int64_t maxTokensPerChunk,
                                   TextEnds texts)
    : texts_(std::move(texts.first)),
      textInput_(std::move(texts.second)),
      maxTokensPerChunk_(maxTokensPerChunk) {
  auto shared = std::make_shared<ReridaVorFrameGenerator>(std::move(generator));
  frames_ = std::make_unique<ReridaVorFrameStream>(
      [this, shared](const std::function<void(ReridaVorAudioFrame)>& yield, const std::stop_token& stop) {
        std::int64_t utterance = 0;
        while (true) {
          const std::optional<std::string> text = texts_.next(stop);
          // An absent text means closed input or a stop. The result tells them apart: true for a
          // normal end, false for a stop.
          if (!text || stop.stop_requested()) return !stop.stop_requested();
          const std::string trimmed = TtsTextCharacters::trimWhitespaceAndNewlines(*text);
          // Blank text uses up no number: "Hi", " ", "Bye" become utterances 0 and 1.
          if (trimmed.empty()) continue;
          const auto chunks = ReridaVorTextChunker::chunkTextWithMetadata(
              trimmed, shared->constants().tokenizer, maxTokensPerChunk_, shared->language());
          reridaVorSessionLogger().info("Session enqueued '" + trimmed + "', " +
                                        std::to_string(chunks.size()) + " chunk(s)");
          // False ends the worker, leaving later texts unspoken.
          if (!shared->speak(chunks, utterance, yield, stop)) return false;
          ++utterance;
        }
      });
}

void ReridaVorSession::enqueue(std::string text) { textInput_.yield(std::move(text)); }

void ReridaVorSession::finish() { textInput_.finish(); }

void ReridaVorSession::cancel() {
  // Stop first: closing the text input alone would let the worker end as if finished.
  frames_->cancel();
  textInput_.finish();
}

}  // namespace rivulet
