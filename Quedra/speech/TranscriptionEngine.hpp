// A loaded speech engine as the application uses it. Implementations are thread-safe:
// transcription runs on a worker thread while the main thread keeps the engine.
#pragma once

#include <filesystem>
#include <memory>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/ml/RaisedPriority.hpp"

namespace quedra {

class EarlyTranscription;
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

  // Work on a recording while it is being recorded (see EarlyTranscription), or nullptr
  // when the engine does none. The work still in progress when the recording ends is raised
  // with `raiseThread` (none: to normal priority) to the priority of the run that waits for it
  // (platform::RaisedPriority::kNiceness).
  virtual std::shared_ptr<EarlyTranscription> startEarly(const platform::RaisedPriority::Raise& raiseThread) {
    (void)raiseThread;
    return nullptr;
  }
  // `transcribe` of a stopped recording, taking what `early` (finished, from this
  // engine's startEarly; may be null) did while it was recorded. The transcript is the
  // one `transcribe` gives.
  virtual std::string transcribeRecorded(const std::filesystem::path& audio, const std::string& language,
                                         std::stop_token stop,
                                         const std::shared_ptr<EarlyTranscription>& early) {
    (void)early;
    return transcribe(audio, language, std::move(stop));
  }

  // A new, not yet started live-preview streamer, or nullptr when the engine has none.
  virtual std::shared_ptr<PreviewStreamer> makePreview() = 0;

  // The loaded models came from an older conversion that converting the checkpoint again
  // improves; the Models page offers "Convert again" then.
  virtual bool needsConversionAgain() const { return false; }
};

}  // namespace quedra
