/*
 * Checks format, range and sample type before touching the target, then copies the frames that fit
 * and advances the target's frame length. A shortened copy still returns true, even at zero
 * frames, so a caller sees the cut only in that length.
 */
#include "Susurra/core/PcmBufferAppend.hpp"

#include <algorithm>
#include <cstddef>

#include "Tallow/core/Logging.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace susurra {

using tallow::Logging;

bool appendContents(platform::PcmBuffer& target, const platform::PcmBuffer& source,
                    std::int64_t startingFrame, std::uint32_t frameCount) {
  if (!(target.format() == source.format())) {
    Logging::debug("Format mismatch");
    return false;
  }
  // The sign is tested first, so the cast sees no negative start. The 64-bit sum cannot wrap:
  // start 100 with 50 frames needs a source of at least 150.
  if (startingFrame < 0 || static_cast<std::uint64_t>(startingFrame) + frameCount > source.frameLength()) {
    Logging::error("Insufficient audio in buffer");
    return false;
  }
  if (source.format().sampleFormat != platform::SampleFormat::float32) {
    Logging::error("Failed to access float channel data");
    return false;
  }
  std::size_t frames = frameCount;
  const std::size_t room = target.frameCapacity() - target.frameLength();
  if (frames > room) {
    Logging::debug("Insufficient space in buffer, reducing frame count to fit");
    frames = room;
  }
  // Whole frames of interleaved data; the first channel of deinterleaved data.
  const std::size_t perFrame = target.format().interleaved ? target.format().channelCount : 1;
  const float* from = source.floatSamples().data() + static_cast<std::size_t>(startingFrame) * perFrame;
  float* to = target.mutableFloatSamples().data() + target.frameLength() * perFrame;
  // Counts samples, not frames: 10 interleaved stereo frames are 20 floats.
  std::copy_n(from, frames * perFrame, to);
  target.setFrameLength(target.frameLength() + frames);
  return true;
}

}  // namespace susurra
