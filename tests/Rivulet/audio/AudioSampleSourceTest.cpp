/*
 * Checks the in-memory and the disk-backed sample source against one set of copy rules, then the
 * factory that converts an audio file into a temporary raw float file and serves samples from it.
 * expectCopyRules runs on both kinds, so they stay interchangeable. The factory tests point TMPDIR
 * at a scratch folder, which lets them see the files that are created, removed or left behind.
 * They also fix the log lines, the error texts and the output buffer size.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <regex>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/audio/AudioSourceError.hpp"
#include "Rivulet/audio/AudioSourceFactory.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ScopedEnvironment.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace rivulet {
namespace {

using platform::AudioFileType;
using testing_support::TemporaryDirectory;

// Each value equals its own index, so a copied value shows which source position it came from.
std::vector<float> ramp(std::size_t count) {
  std::vector<float> values(count);
  for (std::size_t i = 0; i < count; ++i) values[i] = static_cast<float>(i);
  return values;
}

// Runs the copy rules against a 100-sample ramp source.
void expectCopyRules(const AudioSampleSource& source) {
  // A negative offset is clamped to 0 without shortening the count: offset -5 with count 10 still
  // copies samples 0 to 9. A range past the end is cut off, so offset 95 writes five values. The
  // slots beyond must keep their -1, because the source does not zero-fill them.
  struct Case {
    std::int64_t offset;
    std::int64_t count;
    std::vector<float> expected;  // the first 10 destination slots; -1 marks untouched
  };
  const std::vector<float> untouched(10, -1.0f);
  const std::vector<Case> cases{
      {-5, 10, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
      {95, 10, {95, 96, 97, 98, 99, -1, -1, -1, -1, -1}},
      {100, 10, untouched},
      {3, 0, untouched},
      {3, -2, untouched},
      {40, 2, {40, 41, -1, -1, -1, -1, -1, -1, -1, -1}},
  };
  // The expected values assume exactly 100 samples, so a source of another length stops here.
  ASSERT_EQ(source.sampleCount(), 100);
  for (const Case& test : cases) {
    std::vector<float> destination(10, -1.0f);
    source.copySamples(destination.data(), test.offset, test.count);
    EXPECT_EQ(destination, test.expected) << "offset " << test.offset << ", count " << test.count;
  }
}

TEST(AudioSampleSourceTest, BothKindsFollowTheCopyRules) {
  expectCopyRules(ArrayAudioSampleSource(ramp(100)));

  TemporaryDirectory folder;
  const std::vector<float> values = ramp(100);
  // The raw format has no header, just the floats as they lie in memory, so 400 bytes make 100
  // samples.
  testing_support::writeFile(folder / "ramp.raw", std::string(reinterpret_cast<const char*>(values.data()),
                                                              values.size() * sizeof(float)));
  const DiskBackedAudioSampleSource disk(folder / "ramp.raw");
  expectCopyRules(disk);

  // Copying from the very memory a source reads is left alone.
  ArrayAudioSampleSource array(ramp(4));
  array.copySamples(const_cast<float*>(array.samples().data()), 0, 4);
  EXPECT_EQ(array.samples(), ramp(4));
  EXPECT_EQ(ArrayAudioSampleSource({}).sampleCount(), 0);
}

// Gives each test its own input folder and an empty folder for temporary files. environment_ is
// declared last and therefore destroyed first, while the folder TMPDIR names still exists.
class AudioSourceFactoryTest : public ::testing::Test {
 protected:
  AudioSourceFactoryTest() { environment_.set("TMPDIR", scratch_.path().string()); }

  std::vector<std::filesystem::path> temporaryFiles() const {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_.path()))
      files.push_back(entry.path());
    return files;
  }

  TemporaryDirectory inputs_;
  TemporaryDirectory scratch_;
  testing_support::ScopedEnvironment environment_;
};

TEST_F(AudioSourceFactoryTest, StreamsAFileIntoAMappedTemporaryFile) {
  testing_support::LogCapture log;
  // 88200 frames at 44.1 kHz last two seconds, hence 32000 samples at 16 kHz and 128000 bytes of
  // floats.
  testing_support::writeToneFile(inputs_ / "tone.wav", AudioFileType::wav, 44100, 2, 88200);
  const auto result = AudioSourceFactory().makeDiskBackedSource(inputs_ / "tone.wav", 16000);
  const DiskBackedAudioSampleSource& source = result.source;
  EXPECT_EQ(source.sampleCount(), 32000);
  EXPECT_GE(result.loadDuration, 0.0);
  EXPECT_TRUE(
      std::regex_match(source.fileURL().filename().string(),
                       std::regex("rivulet-streaming-[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\.raw")));
  EXPECT_EQ(source.fileURL().parent_path(), scratch_.path());
  EXPECT_EQ(std::filesystem::file_size(source.fileURL()), 4u * 32000);

  // The left channel carries the tone, the right half of it: the mono mix is 0.75 of it.
  std::vector<float> window(1000);
  // The window starts half a second in, clear of the edge effects of resampling, and tests a copy
  // from the middle of the file.
  source.copySamples(window.data(), 8000, 1000);
  const std::vector<float> expected = testing_support::tone(440, 16000, 9000);
  for (std::size_t i = 0; i < window.size(); i += 7)
    ASSERT_NEAR(window[i], 0.75f * expected[8000 + i], 3e-3) << i;

  // The whole list is compared, so this has to come before the second conversion, which would log
  // lines of its own.
  EXPECT_EQ(log.messages("AudioSourceFactory"),
            (std::vector<std::string>{"Streaming conversion 44100.0Hz×2ch → 16000.0Hz×1ch",
                                      "Streaming audio temp file size=128000 bytes",
                                      "Streaming audio total samples=32000"}));

  // A second source gets its own file; cleanup removes only its own, the mapping stays.
  testing_support::writeToneFile(inputs_ / "short.flac", AudioFileType::flac, 8000, 1, 800);
  const auto second = AudioSourceFactory().makeDiskBackedSource(inputs_ / "short.flac", 16000);
  EXPECT_EQ(second.source.sampleCount(), 1600);
  EXPECT_NE(second.source.fileURL(), source.fileURL());
  // The copy is taken before cleanup and read after it, which shows that it can still serve
  // samples once the file's name is gone from the folder.
  const DiskBackedAudioSampleSource copy = source;
  // Cleanup may be called repeatedly; the second call finds no file and must do no harm.
  source.cleanup();
  source.cleanup();
  EXPECT_FALSE(std::filesystem::exists(source.fileURL()));
  EXPECT_TRUE(std::filesystem::exists(second.source.fileURL()));
  std::vector<float> again(1000);
  copy.copySamples(again.data(), 8000, 1000);
  EXPECT_EQ(again, window);
  second.source.cleanup();
}

TEST_F(AudioSourceFactoryTest, AFileWithoutFramesGivesAnEmptySource) {
  // A valid file without frames is not an error: the source exists, owns a zero-byte file and
  // leaves the destination of a copy untouched.
  testing_support::writeToneFile(inputs_ / "empty.wav", AudioFileType::wav, 48000, 1, 0);
  const auto result = AudioSourceFactory().makeDiskBackedSource(inputs_ / "empty.wav", 16000);
  EXPECT_EQ(result.source.sampleCount(), 0);
  EXPECT_EQ(std::filesystem::file_size(result.source.fileURL()), 0u);
  std::vector<float> destination(4, -1.0f);
  result.source.copySamples(destination.data(), 0, 4);
  EXPECT_EQ(destination, std::vector<float>(4, -1.0f));
  result.source.cleanup();
}

TEST_F(AudioSourceFactoryTest, FailuresAreReportedAndLeaveNoTemporaryFile) {
  testing_support::LogCapture log;
  testing_support::writeDamagedFlac(inputs_ / "cut.flac", 80000, 0.5);
  try {
    // The same damage that gives AudioConverter a partial result is an error here, so a truncated
    // source is not handed out.
    AudioSourceFactory().makeDiskBackedSource(inputs_ / "cut.flac", 16000);
    FAIL() << "a damaged file converted";
  } catch (const AudioSourceError& error) {
    // message() holds the bare text, while what() and the log put "Processing failed: " in front.
    // Finding the prefix with rfind at position 0 is a starts-with test.
    EXPECT_EQ(error.message().rfind("Failed while reading audio: ", 0), 0u) << error.what();
  }
  // Calling back() on an empty vector is undefined, so the list is checked first.
  ASSERT_FALSE(log.messages("AudioSourceFactory").empty());
  EXPECT_EQ(log.messages("AudioSourceFactory")
                .back()
                .rfind("Streaming conversion failed before file mapping: Processing failed: Failed while "
                       "reading audio: ",
                       0),
            0u);

  try {
    AudioSourceFactory().makeDiskBackedSource(inputs_ / "missing.wav", 16000);
    FAIL() << "a missing file converted";
  } catch (const AudioSourceError& error) {
    EXPECT_EQ(
        std::string(error.what()).rfind("Processing failed: Streaming audio source creation failed: ", 0),
        0u);
  }
  // Covers both attempts above: the one that failed while converting and the one that could not
  // open its input.
  EXPECT_TRUE(temporaryFiles().empty());
}

TEST(AudioSourceFactoryCapacityTest, SizesTheOutputBufferFromTheRates) {
  // The capacity is that of 16384 input frames at the new rate, rounded up, with a minimum of
  // 1024. 16384 × 16000 / 44100 = 5944.3 becomes 5945, while 48 kHz to 1 kHz would need just 342
  // and gets 1024.
  EXPECT_EQ(AudioSourceFactory::outputCapacity(44100, 16000), 5945u);
  EXPECT_EQ(AudioSourceFactory::outputCapacity(8000, 16000), 32768u);
  EXPECT_EQ(AudioSourceFactory::outputCapacity(48000, 1000), 1024u);
  EXPECT_EQ(AudioSourceError::failedToAllocateBuffer("Input", 16384).message(),
            "Failed to allocate input buffer (16384 frames)");
}

}  // namespace
}  // namespace rivulet
