// One window of a long-audio run decoded from a fresh decoder state: the step the chunk
// driver, the seam-gap repair and the dual-decode path share.
#pragma once

#include <cstdint>
#include <optional>
#include <stop_token>
#include <vector>

#include "Rivulet/asr/result/FrameToken.hpp"
#include "Rivulet/core/Language.hpp"
#include "Rivulet/asr/parakeet/tdt/TdtDecoderV3.hpp"

namespace rivulet {
class AsrManager;
}

namespace rivulet::detail {

// The error message of a hypothesis whose token, timestamp and confidence lists disagree.
inline constexpr const char* kMisalignedArraysMessage =
    "Token, timestamp, and confidence arrays are misaligned";

// `samples` (the window's real audio) padded with zeros to maxModelSamples and decoded on
// `worker` with a new, reset state of `decoderLayers` layers; originalLength is the
// unpadded count. Returns the hypothesis's tokens in order (empty when it has none or the
// encoder reported no frames), with every duration 0 when the durations do not match the
// tokens in number; none when the token, timestamp and confidence lists disagree in
// length. Throws the decoding's errors.
std::optional<std::vector<FrameToken>> decodeChunkWindow(
    AsrManager& worker, std::int64_t decoderLayers, std::vector<float> samples, std::int64_t maxModelSamples,
    std::int64_t actualAudioFrames, const TdtWindowOptions& window, std::optional<Language> language,
    const std::stop_token& stop);

// ceil(samples ÷ 1280) in double precision, as the chunk decodes count real frames.
std::int64_t framesCovering(std::int64_t samples);

}  // namespace rivulet::detail
