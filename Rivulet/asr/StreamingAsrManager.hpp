// The interface every streaming engine offers, so that a caller can load one, feed it audio
// and read text without knowing which model family runs underneath, and the optional
// interfaces of engines that keep per-token detail.
//
// Implementations are thread-safe: each engine runs its operations one at a time. The
// partial-transcript callback is called from inside an engine's operation, on the calling
// thread, while the engine is busy: it must not call back into the same engine.
//
// Calling order: create, loadModels(), any number of rounds of appendAudio() and
// processBufferedAudio(), then finish() for the utterance's text; reset() starts a new
// stream on the loaded models; cleanup() releases them.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {
class PcmBuffer;
}

namespace rivulet {

class StreamingAsrManager {
 public:
  using TranscriptCallback = std::function<void(const std::string& transcript)>;

  virtual ~StreamingAsrManager() = default;

  virtual std::string displayName() const = 0;
  // Finds (downloading what is missing) and loads the engine's default models, then
  // starts a fresh stream. Throws when any of that fails.
  virtual void loadModels() = 0;
  // Converts the buffer to 16 kHz mono float and buffers it; decodes nothing. Throws the
  // conversion error, and the engine's buffer is then unchanged.
  virtual void appendAudio(const platform::PcmBuffer& buffer) = 0;
  // Decodes every complete window of the buffered audio and keeps the rest. Throws
  // ASRError(notInitialized) before loading, and the model errors of a failed window,
  // which then stays buffered and leaves no trace in the transcript.
  virtual void processBufferedAudio() = 0;
  // Decodes everything still buffered (the last window padded with silence) and returns
  // the text decoded since the last finish or reset, which it then clears.
  virtual std::string finish() = 0;
  // Back to the state right after loading: no audio, no tokens, fresh caches and decoder
  // state. Models, tokenizer and callback stay.
  virtual void reset() = 0;
  // reset(), then releases the models; loadModels() makes the engine usable again.
  virtual void cleanup() noexcept = 0;
  // Replaces the callback that receives the whole running transcript after a window that
  // produced new tokens.
  virtual void setPartialTranscriptCallback(TranscriptCallback callback) = 0;
  // The running transcript, without decoding anything.
  virtual std::string getPartialTranscript() const = 0;
};

// One timestamp in milliseconds per accumulated token.
class StreamingAsrTokenTimestampProvider {
 public:
  virtual ~StreamingAsrTokenTimestampProvider() = default;
  virtual std::vector<std::int64_t> getTokenTimestampsMs() const = 0;
};

// One raw vocabulary piece per accumulated token.
class StreamingAsrRawTokenProvider {
 public:
  virtual ~StreamingAsrRawTokenProvider() = default;
  virtual std::vector<std::string> getRawTokenStrings() const = 0;
};

// The times, in milliseconds from the stream's start, of the confirmed ends of utterance.
class StreamingAsrEouProvider {
 public:
  virtual ~StreamingAsrEouProvider() = default;
  virtual std::vector<std::int64_t> getEouTimestampsMs() const = 0;
};

}  // namespace rivulet
