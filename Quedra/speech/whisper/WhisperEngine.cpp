#include "Quedra/speech/whisper/WhisperEngine.hpp"

#include "Quedra/speech/whisper/WhisperConfiguration.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {
namespace {

// A recording longer than one incremental chunk is streamed in such chunks rather than held
// whole (an hour is about 0.2 GB of samples): Whisper decodes 30 s windows either way.
// Shorter ones, and files the reader cannot open (whose error the whole-file road reports),
// keep the object's own loading.
std::optional<susurra::AudioInputOptions> inputOptionsFor(const susurra::Susurra& whisper,
                                                          const std::filesystem::path& audio) {
  try {
    const platform::AudioFileReader reader(audio);
    const double seconds = static_cast<double>(reader.length()) / reader.processingFormat().sampleRate;
    if (reader.length() >= 0 && seconds <= susurra::AudioLoadingMode::defaultChunkDurationSeconds)
      return std::nullopt;
  } catch (const platform::AudioError&) {
    return std::nullopt;
  }
  susurra::AudioInputOptions options = whisper.audioInputOptions();
  options.audioLoadingMode = susurra::AudioLoadingMode::incremental();
  return options;
}

}  // namespace

WhisperEngine::WhisperEngine(std::shared_ptr<susurra::Susurra> whisper) : whisper_(std::move(whisper)) {}

double WhisperEngine::minimumRecordingDuration() const {
  return WhisperConfiguration::kMinimumRecordingDuration;
}

std::string WhisperEngine::transcribe(const std::filesystem::path& audio, const std::string& language,
                                      std::stop_token stop) {
  const auto results =
      whisper_->transcribe(audio, inputOptionsFor(*whisper_, audio),
                           WhisperConfiguration::decodingOptions(language), {}, std::move(stop));
  std::string joined;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += results[i]->text();
  }
  return std::string(platform::unicode::trimWhitespace(joined));
}

std::shared_ptr<PreviewStreamer> WhisperEngine::makePreview() { return nullptr; }

}  // namespace quedra
