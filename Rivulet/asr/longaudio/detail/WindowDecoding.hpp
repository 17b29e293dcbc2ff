// One window of a long-audio run decoded from a fresh decoder state: the step the chunk
// driver and the dual-decode path share, and the frame count of a window's real audio.
#pragma once

#include <cstdint>
#include <vector>

#include "Rivulet/asr/longaudio/WindowDecoder.hpp"

namespace rivulet::detail {

// The error message of a hypothesis whose token, timestamp and confidence lists disagree.
inline constexpr const char* kMisalignedArraysMessage =
    "Token, timestamp, and confidence arrays are misaligned";

// decoder.decodeWindow's tokens. Throws ASRError::processingFailed(kMisalignedArraysMessage)
// where it answers none, and the decoding's errors.
std::vector<FrameToken> decodeWindowOrThrow(WindowDecoder& decoder, std::vector<float> samples,
                                            std::int64_t actualAudioFrames, const TdtWindowOptions& window,
                                            const WindowDecodingContext& context);

// ceil(samples ÷ 1280) in double precision, as the chunk decodes count real frames.
std::int64_t framesCovering(std::int64_t samples);

}  // namespace rivulet::detail
