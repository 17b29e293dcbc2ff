#include "Quedra/speech/whisper/WhisperEngine.hpp"

#include "Quedra/speech/whisper/WhisperConfiguration.hpp"
#include "Susurra/decoding/DecodingOptions.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

// The recording's length in seconds, or nothing for a file the reader cannot open, whose
// error the whole-file road reports.
std::optional<double> recordingSeconds(const std::filesystem::path& audio) {
  try {
    const platform::AudioFileReader reader(audio);
    if (reader.length() < 0) return std::nullopt;
    return static_cast<double>(reader.length()) / reader.processingFormat().sampleRate;
  } catch (const platform::AudioError&) {
    return std::nullopt;
  }
}

// A recording longer than one incremental chunk is streamed in such chunks rather than held
// whole (an hour is about 0.2 GB of samples): Whisper decodes 30 s windows either way.
// Shorter ones, and files of unknown length, keep the object's own loading.
std::optional<susurra::AudioInputOptions> inputOptionsFor(const susurra::Susurra& whisper,
                                                          std::optional<double> seconds) {
  if (!seconds || *seconds <= susurra::AudioLoadingMode::defaultChunkDurationSeconds) return std::nullopt;
  susurra::AudioInputOptions options = whisper.audioInputOptions();
  options.audioLoadingMode = susurra::AudioLoadingMode::incremental();
  return options;
}

// No window starts within the end margin of a recording, so that a long one's last moments
// are not decoded alone; a recording no longer than the margin would get no window at all
// ("Hello there." is under a second) and is decoded whole instead. The slack covers the
// rounding of a recording resampled to 16 kHz.
susurra::DecodingOptions decodingOptionsFor(const std::string& language, std::optional<double> seconds) {
  constexpr double kResamplingSlack = 0.001;
  susurra::DecodingOptions options = WhisperConfiguration::decodingOptions(language);
  if (seconds && *seconds <= options.windowClipTime + kResamplingSlack) options.windowClipTime = 0.0f;
  return options;
}

}  // namespace

WhisperEngine::WhisperEngine(std::shared_ptr<susurra::Susurra> whisper) : whisper_(std::move(whisper)) {}

double WhisperEngine::minimumRecordingDuration() const {
  return WhisperConfiguration::kMinimumRecordingDuration;
}

std::string WhisperEngine::transcribe(const std::filesystem::path& audio, const std::string& language,
                                      std::stop_token stop) {
  const std::optional<double> seconds = recordingSeconds(audio);
  const auto results = whisper_->transcribe(audio, inputOptionsFor(*whisper_, seconds),
                                            decodingOptionsFor(language, seconds), {}, std::move(stop));
  std::string joined;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += results[i]->text();
  }
  return std::string(platform::unicode::trimWhitespace(joined));
}

std::shared_ptr<PreviewStreamer> WhisperEngine::makePreview() { return nullptr; }

}  // namespace quedra
