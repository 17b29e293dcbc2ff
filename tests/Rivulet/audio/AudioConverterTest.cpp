/*
 * Checks that audio files, platform buffers and plain sample arrays come out of the converter as
 * mono float samples at its target rate, which is 16 kHz unless another is given. The inputs are
 * mostly synthetic tones. expectedMix works out their mono mix, and expectTone compares a
 * conversion with a tone generated directly at the target rate. Further cases pin down empty and
 * damaged input, a rejected target rate and the debug log.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Rivulet/audio/AudioConverter.hpp"
#include "Rivulet/audio/AudioConverterError.hpp"
#include "platform/audio/AudioError.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace rivulet {
namespace {

using platform::AudioFileType;
using platform::AudioFormat;
using platform::PcmBuffer;
using testing_support::TemporaryDirectory;

// The mono mix of toneBuffer(...) with `channels` channels, at 16 kHz.
std::vector<float> expectedMix(int channels, std::size_t frames) {
  // Channel c carries the tone at 1 / (c + 1) of its level, so the mix is the sum of those gains
  // over the channel count: (1 + 0.5) / 2 = 0.75 for stereo, about 0.52 for four channels.
  float gain = 0;
  for (int c = 0; c < channels; ++c) gain += 1.0f / static_cast<float>(c + 1);
  std::vector<float> samples = testing_support::tone(440, 16000, frames);
  for (float& sample : samples) sample *= gain / static_cast<float>(channels);
  return samples;
}

// Compares lengths first, then values at a stride of 37. That is slightly more than the
// 36.4-sample period of 440 Hz at 16 kHz, so the checks drift through the waveform. Vectors of 800
// samples or fewer get the length check alone.
void expectTone(const std::vector<float>& actual, const std::vector<float>& expected, double tolerance,
                const std::string& label) {
  ASSERT_EQ(actual.size(), expected.size()) << label;
  // Away from the edges, where the resampler's filter sees the signal start and stop.
  for (std::size_t i = 400; i + 400 < actual.size(); i += 37) {
    ASSERT_NEAR(actual[i], expected[i], tolerance) << label << " sample " << i;
  }
}

TEST(AudioConverterTest, ConvertsFilesOfEveryRateAndChannelCount) {
  struct Case {
    double rate;
    int channels;
    std::size_t frames;
    // 24001 frames at 48 kHz give 8000.33, hence 8000; 1000 frames at 44.1 kHz give 362.8, hence
    // 363.
    std::size_t expected;  // round(frames × 16000 / rate)
  };
  TemporaryDirectory folder;
  const AudioConverter converter;
  for (const Case& test :
       {Case{16000, 1, 16000, 16000}, Case{16000, 2, 16000, 16000}, Case{8000, 1, 8000, 16000},
        Case{44100, 2, 44100, 16000}, Case{48000, 2, 24001, 8000}, Case{44100, 1, 1000, 363},
        Case{48000, 4, 48000, 16000}, Case{22050, 6, 11025, 8000}}) {
    const std::string label =
        std::to_string(static_cast<int>(test.rate)) + " Hz × " + std::to_string(test.channels);
    // The label doubles as the file name, and the sample-for-sample check after the loop reopens
    // the first case's file by that name.
    const auto path = folder / (label + ".wav");
    testing_support::writeToneFile(path, AudioFileType::wav, test.rate, test.channels, test.frames);
    const std::vector<float> samples = converter.resampleAudioFile(path);
    EXPECT_EQ(samples.size(), test.expected) << label;
    if (test.frames >= 8000) expectTone(samples, expectedMix(test.channels, test.expected), 3e-3, label);
  }

  // A 16 kHz mono file comes back sample for sample (up to 16-bit quantization).
  const auto exact = converter.resampleAudioFile(folder / "16000 Hz × 1.wav");
  const std::vector<float> original = testing_support::tone(440, 16000, 16000);
  for (std::size_t i = 0; i < exact.size(); ++i) ASSERT_NEAR(exact[i], original[i], 1.0 / 32768) << i;

  // Zero bytes are not a WAV file and must throw, whereas a valid file with zero frames is a
  // normal, empty result.
  testing_support::writeFile(folder / "empty.wav", "");
  EXPECT_THROW(converter.resampleAudioFile(folder / "empty.wav"), platform::AudioError);
  testing_support::writeToneFile(folder / "silent.wav", AudioFileType::wav, 44100, 2, 0);
  EXPECT_TRUE(converter.resampleAudioFile(folder / "silent.wav").empty());
}

TEST(AudioConverterTest, ADamagedFileKeepsWhatWasReadBeforeTheDamage) {
  TemporaryDirectory folder;
  const auto path = folder / "cut.flac";
  testing_support::writeDamagedFlac(path, 80000, 0.5);
  // A read error after at least one good block ends the conversion early instead of throwing, so
  // the caller gets a shortened result and no exception.
  const std::vector<float> partial = AudioConverter().resampleAudioFile(path);
  EXPECT_GE(partial.size(), 16000u);  // whole one-second blocks before the damage
  EXPECT_LT(partial.size(), 80000u);

  // With nothing decoded before the damage there is no partial result to return, so the error
  // reaches the caller.
  testing_support::writeDamagedFlac(path, 80000, 0.05);  // damaged inside the first block
  EXPECT_THROW(AudioConverter().resampleAudioFile(path), platform::AudioError);
}

TEST(AudioConverterTest, ConvertsBuffersAndArrays) {
  const AudioConverter converter;
  // A buffer in the target format is copied as it is.
  const std::vector<float> values{0.1f, -0.2f, 0.3f};
  EXPECT_EQ(converter.resampleBuffer(PcmBuffer::monoFloat(values, 16000)), values);

  // Four channels at 48 kHz: the channel average, resampled linearly to floor(frames / 3).
  PcmBuffer four({platform::SampleFormat::float32, 48000, 4, false}, 10);
  // Frame i holds i, 2i, 3i and 4i, which average 2.5i. Output sample n takes source frame 3n,
  // giving 0, 7.5 and 15; the tenth frame is not enough for a fourth sample.
  for (int c = 0; c < 4; ++c) {
    auto plane = four.mutableFloatSamples(c);
    for (std::size_t i = 0; i < 10; ++i) plane[i] = static_cast<float>(i) * (c + 1);
  }
  four.setFrameLength(10);
  const std::vector<float> linear = converter.resampleBuffer(four);
  ASSERT_EQ(linear.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(linear[i], 2.5f * static_cast<float>(3 * i));

  // Stereo 44.1 kHz through the resampler; int16 input works the same way.
  const auto stereo = testing_support::toneBuffer(440, 44100, 2, 44100);
  expectTone(converter.resampleBuffer(stereo), expectedMix(2, 16000), 3e-3, "stereo buffer");

  expectTone(converter.resample(testing_support::tone(440, 8000, 4000), 8000),
             testing_support::tone(440, 16000, 8000), 3e-3, "8 kHz array");
  // Input already at the target rate must come back unchanged, which is why the comparison is
  // exact.
  EXPECT_EQ(converter.resample(values, 16000), values);
  EXPECT_TRUE(converter.resample({}, 44100).empty());
  EXPECT_TRUE(
      converter.resampleBuffer(PcmBuffer(AudioFormat{platform::SampleFormat::int16, 44100, 2, true}, 0))
          .empty());

  // The voice loaders' 24 kHz converter.
  const AudioConverter voices(24000, false);
  EXPECT_EQ(voices.targetFormat(), AudioFormat::monoFloat(24000));
  EXPECT_EQ(voices.resample(testing_support::tone(440, 48000, 4800), 48000).size(), 2400u);
  EXPECT_THROW(AudioConverter(0, false), AudioConverterError);
}

TEST(AudioConverterTest, DebugModeLogsEachConversion) {
  testing_support::LogCapture log;
  const auto stereo = testing_support::toneBuffer(440, 48000, 2, 4800);
  AudioConverter(std::nullopt, false).resampleBuffer(stereo);
  EXPECT_TRUE(log.messages("AudioConverter").empty());

  const AudioConverter debugging(std::nullopt, true);
  debugging.resampleBuffer(stereo);
  debugging.resampleBuffer(testing_support::toneBuffer(440, 48000, 4, 4800));
  const auto messages = log.messages("AudioConverter");
  // Each conversion logs one line: the four-channel buffer takes the manual path and does not
  // report a ratio as well. The count has to hold before the two messages are indexed.
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0], "Audio conversion: 4800 samples → 1600 samples, ratio: 0.3333333333333333");
  EXPECT_EQ(messages[1], "Manual resampling: 4 channels → mono, 48000.0Hz → 16000.0Hz");
}

}  // namespace
}  // namespace rivulet
