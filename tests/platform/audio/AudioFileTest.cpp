#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "platform/audio/AudioFileWriter.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace platform {
namespace {

using testing_support::TemporaryDirectory;

TEST(AudioFileTest, EveryTypeRoundTripsThroughWriterAndReader) {
  struct Case {
    AudioFileType type;
    const char* name;
    double tolerance;  // lossy encoders get a loose comparison
    std::int64_t lengthSlack;
  };
  TemporaryDirectory folder;
  const PcmBuffer tone = testing_support::toneBuffer(440, 44100, 2, 22050);
  for (const Case& test :
       {Case{AudioFileType::wav, "a.wav", 1e-4, 0}, Case{AudioFileType::flac, "a.flac", 1e-4, 0},
        Case{AudioFileType::ogg, "a.ogg", 0.05, 0}, Case{AudioFileType::mp3, "a.mp3", 0.1, 2304}}) {
    {
      AudioFileWriter writer(folder / test.name, {test.type, 44100, 2, SampleFormat::int16});
      writer.write(tone);
      writer.close();
    }
    AudioFileReader reader(folder / test.name);
    EXPECT_EQ(reader.processingFormat(), (AudioFormat{SampleFormat::float32, 44100, 2, true})) << test.name;
    EXPECT_NEAR(static_cast<double>(reader.length()), 22050.0, static_cast<double>(test.lengthSlack))
        << test.name;

    // Planar buffers are filled channel by channel; blocks end at the end of the file.
    PcmBuffer block({SampleFormat::float32, 44100, 2, false}, 4096);
    std::vector<float> left, right;
    while (reader.read(block, 4096) > 0) {
      left.insert(left.end(), block.floatSamples(0).begin(), block.floatSamples(0).end());
      right.insert(right.end(), block.floatSamples(1).begin(), block.floatSamples(1).end());
    }
    EXPECT_EQ(static_cast<std::int64_t>(left.size()), reader.framePosition()) << test.name;
    EXPECT_NEAR(static_cast<double>(left.size()), 22050.0, static_cast<double>(test.lengthSlack))
        << test.name;
    if (test.lengthSlack != 0) continue;  // the MP3 decoder shifts the signal by its padding
    double worst = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
      worst = std::max({worst, static_cast<double>(std::abs(left[i] - tone.sample(i, 0))),
                        static_cast<double>(std::abs(right[i] - tone.sample(i, 1)))});
    }
    EXPECT_LT(worst, test.tolerance) << test.name;
  }
}

TEST(AudioFileTest, ReadsInt16AndWritesFloatWav) {
  TemporaryDirectory folder;
  {
    AudioFileWriter writer(folder / "f.wav", {AudioFileType::wav, 16000, 1, SampleFormat::float32});
    const std::vector<float> samples{0.25f, NAN, -0.5f};
    writer.write(PcmBuffer::monoFloat(samples, 16000));
  }  // closed by the destructor
  AudioFileReader reader(folder / "f.wav");
  PcmBuffer shorts({SampleFormat::int16, 16000, 1, true}, 8);
  ASSERT_EQ(reader.read(shorts, 8), 3u);
  EXPECT_EQ(std::vector<std::int16_t>(shorts.int16Samples().begin(), shorts.int16Samples().end()),
            (std::vector<std::int16_t>{8192, 0, -16384}));
  EXPECT_EQ(reader.read(shorts, 8), 0u);

  PcmBuffer wrongRate({SampleFormat::int16, 8000, 1, true}, 8);
  EXPECT_THROW(reader.read(wrongRate, 8), AudioError);
}

TEST(AudioFileTest, ADamagedFileFailsWhereDecodingStops) {
  TemporaryDirectory folder;
  testing_support::writeDamagedFlac(folder / "cut.flac", 64000, 0.5);
  AudioFileReader reader(folder / "cut.flac");
  EXPECT_EQ(reader.length(), 64000);  // the header still promises the whole file
  PcmBuffer block(reader.processingFormat(), 4096);
  std::size_t good = 0;
  try {
    while (reader.read(block, 4096) > 0) good += block.frameLength();
    ADD_FAILURE() << "the cut stream decoded without an error";
  } catch (const AudioError& error) {
    EXPECT_EQ(error.kind(), AudioError::Kind::readFailed);
  }
  EXPECT_GT(good, 0u);
  EXPECT_LT(good, 64000u);
}

TEST(AudioFileTest, ReportsFilesThatAreMissingOrNotAudio) {
  TemporaryDirectory folder;
  testing_support::writeFile(folder / "text.wav", "this is not a RIFF file");
  for (const auto& path : {folder / "missing.wav", folder / "text.wav"}) {
    try {
      AudioFileReader reader(path);
      ADD_FAILURE() << "opened " << path;
    } catch (const AudioError& error) {
      EXPECT_EQ(error.kind(), AudioError::Kind::openFailed);
      EXPECT_NE(std::string(error.what()).find(path.string()), std::string::npos);
    }
  }
  EXPECT_THROW(AudioFileWriter(folder / "no" / "such" / "dir.wav", {}), AudioError);
  EXPECT_THROW(AudioFileWriter(folder / "x.flac", {AudioFileType::flac, 16000, 1, SampleFormat::float32}),
               AudioError);
}

// A header is all a hostile file needs: its rate decides how large the blocks and the
// resampler's output of every reader are. Each is refused when it is opened, before any
// sample is read or any block is sized from it.
TEST(AudioFileTest, RefusesSampleRatesNoAudioUsesWhenOpening) {
  struct Case {
    const char* name;
    std::uint32_t rate;
    std::uint32_t dataBytes;
    std::size_t presentBytes;
  };
  const Case refused[] = {
      {"2ghz.wav", 2'000'000'000, 2000, 2000},           // a 2 KB file
      {"1hz.wav", 1, 200'000, 200'000},                  // 100,000 frames
      {"999hz.wav", 999, 2000, 2000},                    // just below the range
      {"384001hz.wav", 384'001, 2000, 2000},             // just above it
      {"3mhz-promise.wav", 3'000'000, 0xFFFFFFF0u, 64},  // and promises 4 GB it lacks
  };
  TemporaryDirectory folder;
  for (const Case& c : refused) {
    const auto path = folder / c.name;
    testing_support::writeWavHeaderFile(path, c.rate, 1, c.dataBytes, c.presentBytes);
    try {
      AudioFileReader reader(path);
      ADD_FAILURE() << c.name << " opened at " << reader.processingFormat().sampleRate << " Hz";
    } catch (const AudioError& error) {
      const std::string message = error.what();
      EXPECT_EQ(error.kind(), AudioError::Kind::unsupportedRate) << c.name << ": " << message;
      EXPECT_NE(message.find(path.string()), std::string::npos) << message;
      EXPECT_NE(message.find(std::to_string(static_cast<int>(c.rate)) + " Hz"), std::string::npos) << message;
    }
  }

  // The ends of the range are audio; a header promising more than the file holds still
  // reads only what is there.
  for (const std::uint32_t rate : {1000u, 384'000u}) {
    const auto path = folder / ("edge-" + std::to_string(rate) + ".wav");
    testing_support::writeWavHeaderFile(path, rate, 2, 0xFFFFFFF0u, 4000);
    AudioFileReader reader(path);
    EXPECT_EQ(reader.processingFormat().sampleRate, rate);
    PcmBuffer block(reader.processingFormat(), 4096);
    std::size_t frames = 0;
    while (reader.read(block, 4096) > 0) frames += block.frameLength();
    EXPECT_EQ(frames, 1000u) << rate;  // 4000 bytes of 16-bit stereo
  }
}

}  // namespace
}  // namespace platform
