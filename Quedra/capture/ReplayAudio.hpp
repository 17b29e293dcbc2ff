// Audio for the live-preview bench's replays, in the capture writer's processing format
// (16 kHz mono float) and in the 100 ms steps a microphone delivers.
#pragma once

#include <filesystem>
#include <vector>

#include "platform/audio/PcmBuffer.hpp"

namespace quedra::LivePreviewBench {

// Frames per replayed buffer: 100 ms at 16 kHz.
inline constexpr std::size_t kReplayBufferFrames = 1600;

// The whole audio file at `path` (relative to the current folder), converted to
// CaptureWriter::format() and cut into buffers of kReplayBufferFrames frames, the last
// one holding the rest; empty for a file without audio. Throws platform::AudioError when
// the file cannot be opened, read or converted, and CaptureError(unsupportedFormat) when
// its format cannot be converted or it is longer than a 32-bit frame count.
std::vector<platform::PcmBuffer> loadBuffers(const std::filesystem::path& path);

// One zero-filled buffer of `seconds` (truncated to whole frames) in
// CaptureWriter::format(); empty when that is no frame at all.
std::vector<platform::PcmBuffer> silence(double seconds);

}  // namespace quedra::LivePreviewBench
