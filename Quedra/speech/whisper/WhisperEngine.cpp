#include "Quedra/speech/whisper/WhisperEngine.hpp"

#include "Quedra/speech/whisper/WhisperConfiguration.hpp"
#include "Susurra/main/Susurra.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {

WhisperEngine::WhisperEngine(std::shared_ptr<susurra::Susurra> whisper) : whisper_(std::move(whisper)) {}

double WhisperEngine::minimumRecordingDuration() const {
  return WhisperConfiguration::kMinimumRecordingDuration;
}

std::string WhisperEngine::transcribe(const std::filesystem::path& audio, const std::string& language,
                                      std::stop_token stop) {
  const auto results = whisper_->transcribe(
      audio, std::nullopt, WhisperConfiguration::decodingOptions(language), {}, std::move(stop));
  std::string joined;
  for (std::size_t i = 0; i < results.size(); ++i) {
    if (i > 0) joined += ' ';
    joined += results[i]->text();
  }
  return std::string(platform::unicode::trimWhitespace(joined));
}

std::shared_ptr<PreviewStreamer> WhisperEngine::makePreview() { return nullptr; }

}  // namespace quedra
