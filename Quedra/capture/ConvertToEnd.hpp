// Ending a conversion: everything a converter still gives once its input has ended.
#pragma once

#include <cstddef>
#include <optional>

#include "platform/audio/PcmBuffer.hpp"
#include "platform/audio/PcmConverter.hpp"

namespace quedra {

// Hands `input` (if any) to `converter`, then the end of the stream, and collects every
// frame the converter gives until it has nothing left, in pieces of `pieceFrames`.
// Returns them as one mono float buffer; nullopt when there are none. The converter's
// output format must be mono float. Throws what the converter throws.
std::optional<platform::PcmBuffer> convertToEnd(platform::PcmConverter& converter,
                                                const platform::PcmBuffer* input, std::size_t pieceFrames);

}  // namespace quedra
