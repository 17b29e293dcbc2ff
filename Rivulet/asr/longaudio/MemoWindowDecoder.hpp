// A window decoder that first looks a window up in a memo of windows decoded early and
// decodes only those it does not hold, with the decoder it wraps; one that fills the memo
// files what it decodes there too (the early work's own decodes). Everything else is the
// wrapped decoder's; its worker clones share the memo.
//
// Thread-safety as WindowDecoder.
#pragma once

#include <memory>

#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/asr/longaudio/WindowMemo.hpp"

namespace rivulet {

class MemoWindowDecoder final : public WindowDecoder {
 public:
  enum class Filling { lookUpOnly, fillsMemo };

  // Over `inner`, which must outlive this decoder.
  MemoWindowDecoder(WindowDecoder& inner, std::shared_ptr<WindowMemo> memo,
                    Filling filling = Filling::lookUpOnly);
  // Over a decoder of its own (a worker clone); `inner` must not be null.
  MemoWindowDecoder(std::unique_ptr<WindowDecoder> inner, std::shared_ptr<WindowMemo> memo,
                    Filling filling = Filling::lookUpOnly);

  WindowDecoderFacts facts() const override { return inner_->facts(); }
  LongAudioSettings longAudioSettings() const override { return inner_->longAudioSettings(); }
  // The wrapped decoder's clone, over the same memo; null when it has none.
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override;
  // The memo's tokens for exactly this input (waiting for a window being decoded, and
  // rethrowing the failure a decoding ended with), else the wrapped decoder's. One that
  // fills the memo files it there, and throws CancellationError once the memo takes no
  // more windows.
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override;
  // Whether the memo holds the window decoded.
  bool holdsWindow(const AudioSampleSource& source, std::int64_t readStart, std::int64_t readCount,
                   std::int64_t actualAudioFrames, const TdtWindowOptions& window,
                   const WindowDecodingContext& context) const override;
  // Whether the memo has the window claimed and not yet filed.
  bool awaitsWindow(const AudioSampleSource& source, std::int64_t readStart, std::int64_t readCount,
                    std::int64_t actualAudioFrames, const TdtWindowOptions& window,
                    const WindowDecodingContext& context) const override;
  int threadsDecodingElsewhere() const override { return memo_->threadsInProgress(); }
  std::shared_ptr<const Vocabulary> vocabulary() const override { return inner_->vocabulary(); }
  ASRResult transcriptOf(const std::vector<FrameToken>& tokens) const override {
    return inner_->transcriptOf(tokens);
  }

 private:
  std::unique_ptr<WindowDecoder> owned_;
  WindowDecoder* inner_;
  std::shared_ptr<WindowMemo> memo_;
  Filling filling_;
};

}  // namespace rivulet
