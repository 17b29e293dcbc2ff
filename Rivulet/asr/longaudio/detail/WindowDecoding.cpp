/*
 * Turns a decoder's missing answer into an exception, so that callers handle plain token lists,
 * and converts sample counts to encoder frames.
 */
#include "Rivulet/asr/longaudio/detail/WindowDecoding.hpp"

#include <cmath>
#include <optional>

#include "Rivulet/asr/ASRConstants.hpp"
#include "Rivulet/asr/ASRError.hpp"

namespace rivulet::detail {

std::vector<FrameToken> decodeWindowOrThrow(WindowDecoder& decoder, std::vector<float> samples,
                                            std::int64_t actualAudioFrames, const TdtWindowOptions& window,
                                            const WindowDecodingContext& context) {
  std::optional<std::vector<FrameToken>> tokens =
      decoder.decodeWindow(std::move(samples), actualAudioFrames, window, context);
  // An empty list is a valid answer and passes; only an absent one throws.
  if (!tokens) throw ASRError::processingFailed(kMisalignedArraysMessage);
  // Moves the list out of the optional, which would otherwise be copied.
  return std::move(*tokens);
}

// Rounds up, so a last partial frame still counts: 16000 samples are 12.5 frames and give 13.
std::int64_t framesCovering(std::int64_t samples) {
  return static_cast<std::int64_t>(
      std::ceil(static_cast<double>(samples) / static_cast<double>(ASRConstants::samplesPerEncoderFrame)));
}

}  // namespace rivulet::detail
