// A loaded speech engine as the application uses it. Implementations are thread-safe:
// transcription runs on a worker thread while the main thread keeps the engine.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>

namespace quedra {

class PreviewStreamer;

class TranscriptionEngine {
 public:
  virtual ~TranscriptionEngine() = default;

  // Recordings shorter than this many seconds are not worth transcribing.
  virtual double minimumRecordingDuration() const = 0;

  // The whole transcript of a finished audio file, trimmed at both ends; may be empty.
  // `language` is an ISO 639-1 code or empty for detection. Throws on failure; returns
  // early when `stop` is requested.
  virtual std::string transcribe(const std::filesystem::path& audio, const std::string& language,
                                 std::stop_token stop) = 0;

  // A new, not yet started live-preview streamer, or nullptr when the engine has none.
  virtual std::shared_ptr<PreviewStreamer> makePreview() = 0;

  // The loaded models came from an older conversion that converting the checkpoint again
  // improves; the Models page offers "Convert again" then.
  virtual bool needsConversionAgain() const { return false; }
};

}  // namespace quedra
