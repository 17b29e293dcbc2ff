#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"

#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/core/Cancellation.hpp"

namespace rivulet {

MemoWindowDecoder::MemoWindowDecoder(WindowDecoder& inner, std::shared_ptr<WindowMemo> memo)
    : inner_(&inner), memo_(std::move(memo)) {}

MemoWindowDecoder::MemoWindowDecoder(std::unique_ptr<WindowDecoder> inner, std::shared_ptr<WindowMemo> memo)
    : owned_(std::move(inner)), inner_(owned_.get()), memo_(std::move(memo)) {}

std::unique_ptr<WindowDecoder> MemoWindowDecoder::makeWorkerClone() const {
  std::unique_ptr<WindowDecoder> clone = inner_->makeWorkerClone();
  if (!clone) return nullptr;
  return std::make_unique<MemoWindowDecoder>(std::move(clone), memo_);
}

bool MemoWindowDecoder::holdsWindow(const AudioSampleSource& source, std::int64_t readStart,
                                    std::int64_t readCount, std::int64_t actualAudioFrames,
                                    const TdtWindowOptions& window,
                                    const WindowDecodingContext& context) const {
  return memo_->holds(WindowMemo::Key{detail::readSamples(source, readStart, readCount), actualAudioFrames,
                                      window, context.language});
}

std::optional<std::vector<FrameToken>> MemoWindowDecoder::decodeWindow(std::vector<float> samples,
                                                                       std::int64_t actualAudioFrames,
                                                                       const TdtWindowOptions& window,
                                                                       const WindowDecodingContext& context) {
  WindowMemo::Key key{std::move(samples), actualAudioFrames, window, context.language};
  if (auto tokens = memo_->find(key, context.stop)) return tokens;
  detail::throwIfCancelled(context.stop);
  return inner_->decodeWindow(std::move(key.samples), actualAudioFrames, window, context);
}

}  // namespace rivulet
