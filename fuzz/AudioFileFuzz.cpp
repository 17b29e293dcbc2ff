// Audio files through the audio layer: a file opens or is refused with AudioError, and
// reading it to the end gives frames or AudioError, never more than the buffer holds.
#include <cstddef>
#include <cstdint>

#include "fuzz/FuzzSupport.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/PcmBuffer.hpp"

namespace {
// Headers may announce any length; the run reads no further than this.
constexpr std::size_t kFrameLimit = 1 << 16;
constexpr std::size_t kChunk = 4096;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile file("input.audio");
  file.write(quedra::fuzz::bytes(data, size));
  try {
    platform::AudioFileReader reader(file.path());
    platform::PcmBuffer buffer(reader.processingFormat(), kChunk);
    std::size_t total = 0;
    while (total < kFrameLimit) {
      const std::size_t frames = reader.read(buffer, kChunk);
      quedra::fuzz::require(frames <= kChunk && frames == buffer.frameLength(),
                            "a read fills at most the buffer");
      if (frames == 0) break;
      total += frames;
    }
  } catch (const platform::AudioError&) {
  }
  return 0;
}
