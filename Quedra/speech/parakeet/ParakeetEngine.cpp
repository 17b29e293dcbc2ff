#include "Quedra/speech/parakeet/ParakeetEngine.hpp"

#include <string>

#include "Quedra/speech/parakeet/ParakeetConfiguration.hpp"
#include "Quedra/speech/parakeet/ParakeetEarlyTranscription.hpp"
#include "Quedra/speech/parakeet/SlidingWindowPreview.hpp"
#include "Rivulet/asr/ASRConfig.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/ChunkedTranscription.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderState.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Unicode.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace quedra {
namespace {

// A run the user waits for, alone: its model calls take the free cores (up to the lone
// window's count), and the operator threads it started are given back after it, so that
// they do not idle beside the next recording's early windows.
class WaitedRun {
 public:
  explicit WaitedRun(const rivulet::AsrManager& manager)
      : threads_(manager.loneWindowThreads()), raise_(threads_) {
    static const platform::Logger logger("local.quedra.app", "parakeet");
    logger.debug("a run the user waits for: its window on up to " + std::to_string(threads_) + " threads, " +
                 std::to_string(platform::freeCores()) + " cores free");
  }
  ~WaitedRun() { platform::releaseOperatorThreads(); }
  WaitedRun(const WaitedRun&) = delete;
  WaitedRun& operator=(const WaitedRun&) = delete;

 private:
  int threads_;
  platform::ModelCallThreadRaise raise_;
};

}  // namespace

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
  const WaitedRun waited(*manager_);
  const rivulet::ASRResult result = manager_->transcribe(audio, state, std::nullopt, std::move(stop));
  return std::string(platform::unicode::trimWhitespace(result.text));
}

std::shared_ptr<EarlyTranscription> ParakeetEngine::startEarly(
    const platform::RaisedPriority::Raise& raiseThread) {
  std::unique_ptr<rivulet::EarlyWindows> windows = rivulet::makeEarlyWindows(
      *manager_, raiseThread
                     ? rivulet::EarlyWindows::raisingTo(platform::RaisedPriority::kNiceness, raiseThread)
                     : nullptr);
  if (!windows) return nullptr;
  return std::make_shared<ParakeetEarlyTranscription>(std::move(windows), this);
}

std::string ParakeetEngine::transcribeRecorded(const std::filesystem::path& audio,
                                               const std::string& language, std::stop_token stop,
                                               const std::shared_ptr<EarlyTranscription>& early) {
  const auto* windows = dynamic_cast<const ParakeetEarlyTranscription*>(early.get());
  // Windows another engine decoded came from other models.
  if (windows && !windows->belongsTo(this)) windows = nullptr;
  // A recognizer of this run's own, whose long-audio driver takes the early windows, those
  // still being decoded too; none when nothing was (a dictation of one window).
  std::unique_ptr<rivulet::AsrManager> run =
      windows ? rivulet::recognizerTakingEarlyWindows(*manager_, windows->memo()) : nullptr;
  if (!run) return transcribe(audio, language, std::move(stop));
  auto state = rivulet::TdtDecoderState::make(run->decoderLayerCount());
  const WaitedRun waited(*run);
  const rivulet::ASRResult result = run->transcribe(audio, state, std::nullopt, std::move(stop));
  return std::string(platform::unicode::trimWhitespace(result.text));
}

void ParakeetEngine::warmUp() {
  // Faint noise rather than silence, so the decoder runs its steps too; the runtime
  // settles its plans over the first calls of a shape, hence two whole windows. The
  // encoder computes only the frames a recording fills, and a buffer the model layer keeps
  // serves requests down to half its size: a whole window's buffers serve dictations from
  // 7.5 s up, and one pass each at just under half and a quarter of a window lays out the
  // buffers of shorter ones. Without them the first dictation of such a length faulted its
  // buffers in afresh and took about twice as long as the next.
  const auto rate = static_cast<std::size_t>(rivulet::ASRConfig::defaultConfig().sampleRate);
  std::vector<float> window(rate * 15);
  std::uint32_t seed = 12345;
  for (float& sample : window) {
    seed = seed * 1664525u + 1013904223u;
    sample = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.002f;
  }
  const std::size_t lengths[] = {window.size(), window.size(), rate * 74 / 10, rate * 37 / 10};
  // On as many threads as a dictation's lone window takes.
  const platform::ModelCallThreadRaise raise(manager_->loneWindowThreads());
  for (const std::size_t length : lengths) {
    auto state = rivulet::TdtDecoderState::make(manager_->decoderLayerCount());
    manager_->transcribe(std::span<const float>(window).first(length), state);
  }
  // The loading thread may live on; its idle operator threads would slow the dictations'.
  platform::releaseOperatorThreads();
}

std::shared_ptr<PreviewStreamer> ParakeetEngine::makePreview() {
  return std::make_shared<SlidingWindowPreview>(models_, SlidingWindowPreview::previewConfig());
}

bool ParakeetEngine::needsConversionAgain() const { return models_->needsConversionAgain(); }

}  // namespace quedra
