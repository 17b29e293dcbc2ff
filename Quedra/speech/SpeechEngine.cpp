/*
 * Adapts the Parakeet recognizer to the engine interface: finished files go through the shared
 * manager, while each live preview is a separate object built on the same loaded models.
 */
#include "Quedra/speech/SpeechEngine.hpp"

#include "Quedra/speech/SlidingWindowPreview.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "platform/core/Unicode.hpp"

namespace quedra {

SpeechEngine::SpeechEngine(std::shared_ptr<rivulet::AsrManager> manager,
                           std::shared_ptr<const rivulet::AsrModels> models)
    : manager_(std::move(manager)), models_(std::move(models)) {}

double SpeechEngine::minimumRecordingDuration() const { return 0.3; }

// The language argument is ignored. The decoder state is local to the call, sized by the manager's
// layer count, so nothing carries over from an earlier file.
std::string SpeechEngine::transcribe(const std::filesystem::path& audio, const std::string&,
                                     std::stop_token stop) {
  // No decoder state survives between dictations: each starts clean.
  auto state = rivulet::TdtDecoderState::make(manager_->decoderLayerCount());
  const rivulet::ASRResult result = manager_->transcribe(audio, state, std::nullopt, std::move(stop));
  return std::string(platform::unicode::trimWhitespace(result.text));
}

std::shared_ptr<PreviewStreamer> SpeechEngine::makePreview() {
  return std::make_shared<SlidingWindowPreview>(models_, SlidingWindowPreview::previewConfig());
}

}  // namespace quedra
