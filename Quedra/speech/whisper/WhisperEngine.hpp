// A loaded Whisper model as the application uses it: one Susurra object, transcribing each
// recording with fixed decoding settings, whole up to two minutes and streamed in two-minute
// chunks beyond. Copies share the object. Thread-safe:
// transcriptions only read the object's stages.
#pragma once

#include <memory>
#include <string>

#include "Quedra/speech/TranscriptionEngine.hpp"

namespace susurra {
class Susurra;
}  // namespace susurra

namespace quedra {

class WhisperEngine final : public TranscriptionEngine {
 public:
  // `whisper` has its models loaded.
  explicit WhisperEngine(std::shared_ptr<susurra::Susurra> whisper);

  // WhisperConfiguration::kMinimumRecordingDuration.
  double minimumRecordingDuration() const override;
  // The results' texts joined by one space and trimmed at both ends; empty for no results.
  // Decoded with WhisperConfiguration::decodingOptions(language), without the end margin for
  // a recording no longer than it. Throws the package's errors unchanged.
  std::string transcribe(const std::filesystem::path& audio, const std::string& language,
                         std::stop_token stop) override;
  // Nothing: Whisper models have no live preview.
  std::shared_ptr<PreviewStreamer> makePreview() override;

 private:
  std::shared_ptr<susurra::Susurra> whisper_;
};

}  // namespace quedra
