#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace
}  // namespace platform
