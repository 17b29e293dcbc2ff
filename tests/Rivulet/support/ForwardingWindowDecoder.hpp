// A window decoder that hands every call to the decoder it wraps, for test decorators that
// override only what they observe or change.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Rivulet/asr/longaudio/WindowDecoder.hpp"

namespace rivulet::testing {

class ForwardingWindowDecoder : public WindowDecoder {
 public:
  // Over a decoder of its own; `inner` must not be null.
  explicit ForwardingWindowDecoder(std::unique_ptr<WindowDecoder> inner)
      : owned_(std::move(inner)), inner_(owned_.get()) {}
  // Over `inner`, which must outlive this decoder.
  explicit ForwardingWindowDecoder(WindowDecoder& inner) : inner_(&inner) {}

  WindowDecoderFacts facts() const override { return inner_->facts(); }
  LongAudioSettings longAudioSettings() const override { return inner_->longAudioSettings(); }
  // The wrapped decoder's clone, undecorated.
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override { return inner_->makeWorkerClone(); }
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override {
    return inner_->decodeWindow(std::move(samples), actualAudioFrames, window, context);
  }
  bool holdsWindow(const AudioSampleSource& source, std::int64_t readStart, std::int64_t readCount,
                   std::int64_t actualAudioFrames, const TdtWindowOptions& window,
                   const WindowDecodingContext& context) const override {
    return inner_->holdsWindow(source, readStart, readCount, actualAudioFrames, window, context);
  }
  bool awaitsWindow(const AudioSampleSource& source, std::int64_t readStart, std::int64_t readCount,
                    std::int64_t actualAudioFrames, const TdtWindowOptions& window,
                    const WindowDecodingContext& context) const override {
    return inner_->awaitsWindow(source, readStart, readCount, actualAudioFrames, window, context);
  }
  int threadsDecodingElsewhere() const override { return inner_->threadsDecodingElsewhere(); }
  std::shared_ptr<const Vocabulary> vocabulary() const override { return inner_->vocabulary(); }
  ASRResult transcriptOf(const std::vector<FrameToken>& tokens) const override {
    return inner_->transcriptOf(tokens);
  }

 protected:
  WindowDecoder& inner() const { return *inner_; }

  // A `Decorator` over the wrapped decoder's clone, built with `args` after the clone; null
  // when the wrapped decoder has no clone.
  template <class Decorator, class... Args>
  std::unique_ptr<WindowDecoder> decoratedClone(const Args&... args) const {
    auto clone = inner_->makeWorkerClone();
    return clone ? std::make_unique<Decorator>(std::move(clone), args...) : nullptr;
  }

 private:
  std::unique_ptr<WindowDecoder> owned_;
  WindowDecoder* inner_;
};

}  // namespace rivulet::testing
