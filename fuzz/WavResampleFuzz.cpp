// Audio files through the converter every recognizer and diarizer reads files with: opened,
// read whole and resampled to 16 kHz mono, or refused with an audio error. Whatever rate the
// header gives, the samples that come back last no longer than the frames it announces.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/core/Error.hpp"
#include "fuzz/FuzzSupport.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/core/Error.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static quedra::fuzz::ScratchFile file("input.wav");
  file.write(quedra::fuzz::bytes(data, size));
  try {
    // A compressed file may hold far more audio than its bytes (silence in FLAC): a run
    // converts no more than a minute at the lowest rate.
    std::int64_t frames = 0;
    double rate = 0;
    {
      const platform::AudioFileReader reader(file.path());
      frames = reader.length();
      rate = reader.processingFormat().sampleRate;
    }
    if (frames < 0 || frames > 60 * platform::AudioFileReader::kMinSampleRate) return 0;
    const auto samples = rivulet::AudioConverter().resampleAudioFile(file.path());
    quedra::fuzz::require(static_cast<double>(samples.size()) <= std::ceil(frames * 16000 / rate) + 1,
                          "the output lasts no longer than the frames the header gives");
  } catch (const platform::Error&) {
  } catch (const rivulet::Error&) {
  }
  return 0;
}
