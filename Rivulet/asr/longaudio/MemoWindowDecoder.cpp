/*
 * Answers window decodes from a shared memo and calls the wrapped decoder only when the lookup
 * gives nothing. In look-up-only mode that result goes straight back to the caller; in filling
 * mode the window is claimed first, and the claim is then closed by fulfilling, abandoning or
 * failing it. Worker clones wrap their own inner decoder but share the one memo, so a window filed
 * through one can be found through another.
 */
#include "Rivulet/asr/longaudio/MemoWindowDecoder.hpp"

#include "Rivulet/asr/longaudio/detail/SampleReads.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/core/CancellationError.hpp"
#include "platform/ml/ModelCallThreads.hpp"

namespace rivulet {

// Borrows `inner`, which must outlive this object.
MemoWindowDecoder::MemoWindowDecoder(WindowDecoder& inner, std::shared_ptr<WindowMemo> memo, Filling filling)
    : inner_(&inner), memo_(std::move(memo)), filling_(filling) {}

// The parameter is empty once moved from, so `inner_` is read from `owned_`; `owned_` must
// therefore be declared ahead of `inner_`.
MemoWindowDecoder::MemoWindowDecoder(std::unique_ptr<WindowDecoder> inner, std::shared_ptr<WindowMemo> memo,
                                     Filling filling)
    : owned_(std::move(inner)), inner_(owned_.get()), memo_(std::move(memo)), filling_(filling) {}

std::unique_ptr<WindowDecoder> MemoWindowDecoder::makeWorkerClone() const {
  std::unique_ptr<WindowDecoder> clone = inner_->makeWorkerClone();
  if (!clone) return nullptr;
  return std::make_unique<MemoWindowDecoder>(std::move(clone), memo_, filling_);
}

bool MemoWindowDecoder::holdsWindow(const AudioSampleSource& source, std::int64_t readStart,
                                    std::int64_t readCount, std::int64_t actualAudioFrames,
                                    const TdtWindowOptions& window,
                                    const WindowDecodingContext& context) const {
  // The key needs the same five parts as in decodeWindow, or this would answer for a different
  // entry.
  return memo_->holds(WindowMemo::Key{detail::readSamples(source, readStart, readCount), actualAudioFrames,
                                      window, context.language, context.maxModelSamples});
}

bool MemoWindowDecoder::awaitsWindow(const AudioSampleSource& source, std::int64_t readStart,
                                     std::int64_t readCount, std::int64_t actualAudioFrames,
                                     const TdtWindowOptions& window,
                                     const WindowDecodingContext& context) const {
  return memo_->inProgress(WindowMemo::Key{detail::readSamples(source, readStart, readCount),
                                           actualAudioFrames, window, context.language,
                                           context.maxModelSamples});
}

std::optional<std::vector<FrameToken>> MemoWindowDecoder::decodeWindow(std::vector<float> samples,
                                                                       std::int64_t actualAudioFrames,
                                                                       const TdtWindowOptions& window,
                                                                       const WindowDecodingContext& context) {
  WindowMemo::Key key{std::move(samples), actualAudioFrames, window, context.language,
                      context.maxModelSamples};
  if (auto tokens = memo_->find(key, context.stop)) return tokens;
  detail::throwIfCancelled(context.stop);
  // No claim is held here, so the samples can be moved out of the key. The filling path below
  // passes them as a copy, because the key is still needed to close the claim.
  if (filling_ == Filling::lookUpOnly)
    return inner_->decodeWindow(std::move(key.samples), actualAudioFrames, window, context);
  // A memo that takes no more windows: the work it was filled for has ended.
  if (!memo_->claim(key, platform::ModelCallThreadLimit::current())) throw CancellationError();
  try {
    std::optional<std::vector<FrameToken>> tokens =
        inner_->decodeWindow(key.samples, actualAudioFrames, window, context);
    // A window with unusable lists is not filed: the run meets it afresh.
    if (tokens)
      memo_->fulfil(key, *tokens);
    else
      memo_->abandon(key);
    return tokens;
  } catch (const CancellationError&) {
    // Being cancelled says nothing about the window itself, so no error is filed for it.
    memo_->abandon(key);
    throw;
  } catch (...) {
    memo_->fail(key, std::current_exception());
    throw;
  }
}

}  // namespace rivulet
