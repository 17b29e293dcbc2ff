// The Parakeet recognizer as the long-audio driver's window decoder: decodes windows with
// an AsrManager (the caller's, or a worker clone it owns) and reports the recognizer's
// model facts and long-audio settings.
//
// Thread-safety as WindowDecoder: decodeWindow one call at a time per object; the
// recognizer itself is thread-safe.
#pragma once

#include <memory>

#include "Rivulet/asr/longaudio/WindowDecoder.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"

namespace rivulet {

class AsrManagerWindowDecoder final : public WindowDecoder {
 public:
  // Over `recognizer`, which must outlive the decoder.
  explicit AsrManagerWindowDecoder(AsrManager& recognizer);
  // Over a recognizer of its own (a worker clone); `recognizer` must not be null.
  explicit AsrManagerWindowDecoder(std::unique_ptr<AsrManager> recognizer);
  AsrManagerWindowDecoder(const AsrManagerWindowDecoder&) = delete;
  AsrManagerWindowDecoder& operator=(const AsrManagerWindowDecoder&) = delete;

  AsrManager& recognizer() const { return *recognizer_; }

  // Mel context as the recognizer chooses; pause-aligned chunks for the version-3 model;
  // the speech end stops version 3 and tdtJa; the configured sample rate.
  WindowDecoderFacts facts() const override;
  // The effective chunk concurrency and the configured dual-decode and seam-gap settings.
  LongAudioSettings longAudioSettings() const override;
  // Over the recognizer's worker clone; null without models.
  std::unique_ptr<WindowDecoder> makeWorkerClone() const override;
  // Decodes on the recognizer with a new state of its decoder's layer count. Throws the
  // recognizer's window errors.
  std::optional<std::vector<FrameToken>> decodeWindow(std::vector<float> samples,
                                                      std::int64_t actualAudioFrames,
                                                      const TdtWindowOptions& window,
                                                      const WindowDecodingContext& context) override;
  std::shared_ptr<const Vocabulary> vocabulary() const override;
  // The recognizer's text, token timings (one frame of emission delay) and mean confidence.
  ASRResult transcriptOf(const std::vector<FrameToken>& tokens) const override;

 private:
  std::unique_ptr<AsrManager> owned_;
  AsrManager* recognizer_;
};

}  // namespace rivulet
