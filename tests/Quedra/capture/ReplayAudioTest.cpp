/*
 * Checks how audio files and stretches of silence are turned into the buffers a replay feeds on.
 * The tests write small WAV files from generated tones, load them back, and compare buffer lengths
 * and samples. Each loaded buffer has to be in the format the capture writer uses, whatever the
 * format of the file. Files that are missing or not audio must raise an error, while an empty one
 * is valid and gives nothing.
 */
#include <gtest/gtest.h>

#include "Quedra/capture/CaptureWriter.hpp"
#include "Quedra/capture/ReplayAudio.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "tests/Quedra/capture/CaptureTestAudio.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra::LivePreviewBench {
namespace {

using platform::AudioFormat;
using platform::SampleFormat;
using testing_support::TemporaryDirectory;

// Besides collecting the frame counts, this checks the format of each buffer, so every test that
// compares lengths covers the format as well.
std::vector<std::size_t> lengths(const std::vector<platform::PcmBuffer>& buffers) {
  std::vector<std::size_t> result;
  for (const auto& buffer : buffers) {
    EXPECT_EQ(buffer.format(), CaptureWriter::format());
    result.push_back(buffer.frameLength());
  }
  return result;
}

void writeFile(const std::filesystem::path& path, const platform::PcmBuffer& audio,
               SampleFormat encoding = SampleFormat::float32) {
  platform::AudioFileWriter writer(
      path, {platform::AudioFileType::wav, audio.format().sampleRate, audio.format().channelCount, encoding});
  writer.write(audio);
  // Closing finishes the file before a test loads it.
  writer.close();
}

TEST(ReplayAudioTest, AFileBecomesHundredMillisecondBuffersOfItsSamples) {
  TemporaryDirectory folder;
  const auto tone = testing_audio::sine(AudioFormat::monoFloat(16000), 4000, 440, 0.5);
  writeFile(folder / "quarter.wav", tone);
  const auto buffers = loadBuffers(folder / "quarter.wav");
  // 4000 samples at 16000 Hz last a quarter of a second. A tenth of a second is 1600 samples, so
  // two full buffers are followed by a shorter one of 800, without padding.
  EXPECT_EQ(lengths(buffers), (std::vector<std::size_t>{1600, 1600, 800}));
  std::size_t at = 0;
  for (const auto& buffer : buffers) {
    // The index runs on across the buffers, so a sample lost or repeated at a boundary shifts all
    // that follow and fails here.
    for (const float sample : buffer.floatSamples()) ASSERT_NEAR(sample, tone.floatSamples()[at++], 1e-5);
  }
}

TEST(ReplayAudioTest, OtherRatesAndChannelCountsAreConvertedFirst) {
  TemporaryDirectory folder;
  // 12000 frames at 48000 Hz are also a quarter of a second, so after conversion to 16000 Hz the
  // lengths equal those of the test above.
  writeFile(folder / "stereo.wav",
            testing_audio::sine({SampleFormat::float32, 48000, 2, true}, 12000, 440, 0.5),
            SampleFormat::int16);
  const auto buffers = loadBuffers(folder / "stereo.wav");
  EXPECT_EQ(lengths(buffers), (std::vector<std::size_t>{1600, 1600, 800}));
  float peak = 0;
  for (const auto& buffer : buffers) {
    for (const float sample : buffer.floatSamples()) peak = std::max(peak, std::abs(sample));
  }
  // Resampling and 16-bit storage change single samples, so only the loudness is compared. Adding
  // the two channels instead of averaging them would give a peak near 1.
  EXPECT_NEAR(peak, 0.5f, 0.03f);
}

TEST(ReplayAudioTest, AnEmptyFileGivesNoBuffersAndAMissingOneIsAnError) {
  TemporaryDirectory folder;
  writeFile(folder / "empty.wav", platform::PcmBuffer(AudioFormat::monoFloat(16000), 0));
  EXPECT_TRUE(loadBuffers(folder / "empty.wav").empty());
  EXPECT_THROW(loadBuffers(folder / "missing.wav"), platform::AudioError);
  // The file exists but has no audio header; it raises the same error type as a missing file.
  testing_support::writeFile(folder / "text.wav", "not audio at all");
  EXPECT_THROW(loadBuffers(folder / "text.wav"), platform::AudioError);
}

TEST(ReplayAudioTest, SilenceIsOneZeroBufferOfTheWholeLength) {
  // Half a second is 8000 samples in a single buffer, not cut into pieces of 1600 as a file is.
  // Zero and negative lengths give no buffer at all.
  const auto half = silence(0.5);
  ASSERT_EQ(lengths(half), (std::vector<std::size_t>{8000}));
  for (const float sample : half[0].floatSamples()) ASSERT_EQ(sample, 0.0f);
  EXPECT_TRUE(silence(0).empty());
  EXPECT_TRUE(silence(-1).empty());
}

}  // namespace
}  // namespace quedra::LivePreviewBench
