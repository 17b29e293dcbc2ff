/*
 * Feeds sine tones of known power to an AveragePowerMeter and checks the decibel value that
 * measure returns. The meter carries state from one buffer to the next, so each case starts with a
 * new meter and looks at the reading after a whole run of audio.
 */
#include <gtest/gtest.h>

#include "Quedra/capture/AveragePowerMeter.hpp"
#include "tests/Quedra/capture/CaptureTestAudio.hpp"

namespace quedra {
namespace {

using platform::AudioFormat;
using platform::SampleFormat;
using testing_audio::sine;
using testing_audio::sineChunks;

// Keeps just the last reading, taken once the meter has settled; an empty list gives -160.
float measureAll(AveragePowerMeter& meter, const std::vector<platform::PcmBuffer>& buffers) {
  float reading = -160;
  for (const auto& buffer : buffers) reading = meter.measure(buffer);
  return reading;
}

TEST(AveragePowerMeterTest, ASteadyToneReadsItsMeanPowerHoweverTheBuffersAreCut) {
  // A 0.5 sine has a mean power of 0.125: -9.03 dB.
  for (const AudioFormat& format :
       {AudioFormat::monoFloat(48000), AudioFormat{SampleFormat::int16, 44100, 2, true}}) {
    // Seven frames are a small part of one 440 Hz period (about 109 frames at 48 kHz), so a
    // reading built from one buffer alone would swing with the wave.
    for (const std::size_t chunk : {std::size_t{7}, std::size_t{480}, std::size_t{20000}}) {
      AveragePowerMeter meter;
      EXPECT_NEAR(measureAll(meter, sineChunks(format, 0.5, 440, 0.5, chunk)), -9.03f, 0.2f)
          << format.description() << " in pieces of " << chunk;
    }
  }
}

TEST(AveragePowerMeterTest, SilenceReadsTheFloorAndAToneFadesAfterIt) {
  AveragePowerMeter meter;
  const AudioFormat format = AudioFormat::monoFloat(16000);
  EXPECT_EQ(meter.measure(sine(format, 1600, 440, 0)), -160.0f);
  meter.measure(sine(format, 8000, 440, 0.5));
  const float afterSilence = meter.measure(sine(format, 8000, 440, 0));
  // The tone's -9 dB less 43 dB is about -52 dB, a little under this limit.
  EXPECT_LT(afterSilence, -50.0f);  // half a second is ten time constants: -43 dB
  EXPECT_GE(afterSilence, -160.0f);
}

TEST(AveragePowerMeterTest, TheLoudestChannelCounts) {
  AveragePowerMeter meter;
  platform::PcmBuffer buffer({SampleFormat::float32, 16000, 2, false}, 8000);
  const auto loud = sine(AudioFormat::monoFloat(16000), 8000, 440, 0.5);
  // Only channel 1 gets the tone. With channel 0 silent, averaging the two channels' power would
  // read about -12 dB and miss the tolerance.
  std::copy(loud.floatSamples().begin(), loud.floatSamples().end(), buffer.mutableFloatSamples(1).begin());
  buffer.setFrameLength(8000);
  EXPECT_NEAR(meter.measure(buffer), -9.03f, 0.2f);
}

}  // namespace
}  // namespace quedra
