// Appending frames of one PCM buffer to another of the same format, as resampling joins
// its converted pieces. Stateless; the target must not be used by another thread meanwhile.
#pragma once

#include <cstdint>

namespace platform {
class PcmBuffer;
}

namespace susurra {

// Appends `frameCount` frames of `source` from `startingFrame` on to the end of `target`,
// fewer when the target has less room. False, with the target untouched and a log line,
// when the formats differ, the source holds too few frames from that start, the start is
// negative or either buffer holds no float samples.
bool appendContents(platform::PcmBuffer& target, const platform::PcmBuffer& source,
                    std::int64_t startingFrame, std::uint32_t frameCount);

}  // namespace susurra
