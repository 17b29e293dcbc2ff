// Channel folding and layout changes of PCM buffers, with samples read as floats.
// Stateless; safe from any thread.
#pragma once

#include <span>
#include <vector>

#include "platform/audio/PcmBuffer.hpp"

namespace platform {

// The average of all channels of every valid frame: the channel samples are summed in
// channel order and the sum multiplied by 1 / channelCount. Works for any sample format
// and layout (int16 reads as sample / 32768).
std::vector<float> mixToMono(const PcmBuffer& buffer);
// The same into `output`, which must hold at least frameLength samples.
void mixToMono(const PcmBuffer& buffer, std::span<float> output);

// All channels of every valid frame as interleaved floats (frame-major) into `output`,
// which must hold at least frameLength × channelCount samples.
void interleaveToFloat(const PcmBuffer& buffer, std::span<float> output);

}  // namespace platform
