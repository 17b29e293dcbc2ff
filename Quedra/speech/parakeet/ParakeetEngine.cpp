#include "Quedra/speech/parakeet/ParakeetEngine.hpp"

#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/SlidingWindowPreview.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {

ParakeetEngine::ParakeetEngine(std::shared_ptr<rivulet::AsrManager> manager,
                               std::shared_ptr<const rivulet::AsrModels> models)
    : manager_(std::move(manager)), models_(std::move(models)) {}

double ParakeetEngine::minimumRecordingDuration() const {
  return ParakeetConfiguration::kMinimumRecordingDuration;
}

std::string ParakeetEngine::transcribe(const std::filesystem::path& audio, const std::string&,
                                       std::stop_token stop) {
  // No decoder state survives between dictations: each starts clean.
  auto state = rivulet::TdtDecoderState::make(manager_->decoderLayerCount());
  const rivulet::ASRResult result = manager_->transcribe(audio, state, std::nullopt, std::move(stop));
  return std::string(platform::unicode::trimWhitespace(result.text));
}

std::shared_ptr<PreviewStreamer> ParakeetEngine::makePreview() {
  return std::make_shared<SlidingWindowPreview>(models_, SlidingWindowPreview::previewConfig());
}

bool ParakeetEngine::needsConversionAgain() const { return models_->needsConversionAgain(); }

}  // namespace quedra
