/*
 * Pushes generated audio through a CaptureWriter and compares what its consumers hear with what
 * the WAV file holds. Input of varying rate, sample type and channel count comes out as 16 kHz
 * mono, as floats for the consumers and as 16-bit samples in the file. Resampling holds back the
 * end of the audio until finish, so the tests finish the writer before they count frames in the
 * file. Other cases cover removing consumers, finishing twice or from another thread, changing
 * format midway and input that is refused.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <thread>

#include "Quedra/capture/CaptureError.hpp"
#include "Quedra/capture/CaptureWriter.hpp"
#include "platform/audio/AudioError.hpp"
#include "platform/audio/AudioFileReader.hpp"
#include "tests/Quedra/capture/CaptureTestAudio.hpp"
#include "tests/support/TemporaryDirectory.hpp"

namespace quedra {
namespace {

using platform::AudioFormat;
using platform::SampleFormat;
using testing_audio::readWav;
using testing_audio::sineChunks;
using testing_support::TemporaryDirectory;

// Collects every sample handed to it.
struct Collector {
  std::vector<float> samples;
  int calls = 0;
  // The consumer points at this Collector, which must therefore stay in place until the writer has
  // made its last call. Samples are copied out because a span does not own them.
  CaptureWriter::Consumer consumer() {
    return [this](std::span<const float> piece) {
      samples.insert(samples.end(), piece.begin(), piece.end());
      ++calls;
    };
  }
};

void appendAll(CaptureWriter& writer, const std::vector<platform::PcmBuffer>& buffers) {
  for (const auto& buffer : buffers) writer.append(buffer);
}

struct FormatCase {
  const char* name;
  AudioFormat format;
  // Limits for the file's peak as a fraction of full scale. Each case is fed a tone of amplitude
  // 0.5, which lies between them.
  double minimumPeak;
  double maximumPeak;
};

class CaptureWriterFormatTest : public testing::TestWithParam<FormatCase> {};

TEST_P(CaptureWriterFormatTest, OneSecondBecomesSixteenThousandFramesOfSixteenBitMono) {
  TemporaryDirectory folder;
  const auto file = folder / "take.wav";
  {
    // The inner block destroys the writer before the file is read.
    CaptureWriter writer(file);
    appendAll(writer, sineChunks(GetParam().format, 1.0, 440, 0.5));
    writer.finish();
  }
  const auto wav = readWav(file);
  // Tag 1 is plain integer PCM.
  EXPECT_EQ(wav.formatTag, 1);
  EXPECT_EQ(wav.channels, 1);
  EXPECT_EQ(wav.sampleRate, 16000);
  // 16000 frames a second at 2 bytes each.
  EXPECT_EQ(wav.byteRate, 32000);
  EXPECT_EQ(wav.blockAlign, 2);
  EXPECT_EQ(wav.bitsPerSample, 16);
  EXPECT_NEAR(static_cast<double>(wav.samples.size()), 16000.0, 160.0);
  EXPECT_GE(wav.peak(), GetParam().minimumPeak);
  EXPECT_LE(wav.peak(), GetParam().maximumPeak);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, CaptureWriterFormatTest,
    testing::Values(FormatCase{"float48kStereo", {SampleFormat::float32, 48000, 2, false}, 0.3, 1.0},
                    FormatCase{
                        "float48kStereoInterleaved", {SampleFormat::float32, 48000, 2, true}, 0.3, 1.0},
                    FormatCase{"int16_44kMono", {SampleFormat::int16, 44100, 1, true}, 0.47, 0.53},
                    FormatCase{"int16_44kStereo", {SampleFormat::int16, 44100, 2, true}, 0.47, 0.53},
                    FormatCase{"float16kMono", AudioFormat::monoFloat(16000), 0.49, 0.51},
                    FormatCase{"int16_8kMono", {SampleFormat::int16, 8000, 1, true}, 0.47, 0.53}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST(CaptureWriterTest, PeakLevelCoversOnlyTheAudioSinceTheLastReading) {
  TemporaryDirectory folder;
  CaptureWriter writer(folder / "take.wav");
  EXPECT_EQ(writer.takePeakLevel(), -160.0f);  // nothing written yet
  // An amplitude of zero still sends real frames, unlike the reading above, which was taken before
  // any audio.
  appendAll(writer, sineChunks(AudioFormat::monoFloat(48000), 0.25, 440, 0.0));
  EXPECT_EQ(writer.takePeakLevel(), -160.0f);  // silence
  appendAll(writer, sineChunks(AudioFormat::monoFloat(48000), 0.5, 440, 0.5));
  EXPECT_NEAR(writer.takePeakLevel(), -6.02f, 0.2f);
  // The reading just above used up the peak and nothing was written since.
  EXPECT_EQ(writer.takePeakLevel(), -160.0f);
  writer.finish();
}

TEST(CaptureWriterTest, ConsumersGetEveryWrittenFrameInFileOrderAndTheFileIsTheSameWithoutThem) {
  TemporaryDirectory folder;
  // 700 frames at 44.1 kHz come to just under 254 at 16 kHz, not a whole number, so a resampler
  // that restarted with each buffer would drift or click at the joins.
  const auto input = sineChunks({SampleFormat::float32, 44100, 2, true}, 0.5, 300, 0.5, 700);
  Collector first, second;
  std::size_t beforeFinish = 0;
  {
    CaptureWriter plain(folder / "plain.wav");
    appendAll(plain, input);
    plain.finish();
    CaptureWriter watched(folder / "watched.wav");
    watched.addConsumer(first.consumer());
    watched.addConsumer(second.consumer());
    appendAll(watched, input);
    // Taken after the last append, so that the samples finish delivers can be told apart.
    beforeFinish = first.samples.size();
    watched.finish();
  }
  // Compares whole files, headers included: listening must not change a single byte.
  EXPECT_EQ(testing_support::readFile(folder / "plain.wav"),
            testing_support::readFile(folder / "watched.wav"));
  const auto wav = readWav(folder / "watched.wav");
  // Stops the test on a mismatch, because the loop indexes both lists by the same count.
  ASSERT_EQ(first.samples.size(), wav.samples.size());
  for (std::size_t i = 0; i < wav.samples.size(); ++i) {
    // The consumers' floats are not yet rounded to 16 bits, so a difference of about one step is
    // allowed.
    ASSERT_NEAR(first.samples[i] * 32768.0, wav.samples[i], 1.01) << "frame " << i;
  }
  EXPECT_EQ(second.samples, first.samples);
  // The converter's held-back end arrives last, at the finish.
  EXPECT_GT(first.samples.size(), beforeFinish);
}

// What the recognizer reads back from the file, bit for bit: early work on a recording
// is done on exactly these samples.
TEST(CaptureWriterTest, SamplesAsWrittenAreWhatTheFileGivesBack) {
  TemporaryDirectory folder;
  const float half = 0.5f / 32767.0f;  // halfway between two 16-bit steps
  const float step = 1.0f / 32768.0f;
  // Holds both zeros, full scale, values beyond it, a NaN, ties between steps and values far
  // smaller than a step. The last two are neighbouring floats at 11 steps below zero, so a slight
  // change in the rounding can show between them.
  const std::vector<float> edges{
      0.0f,     -0.0f,    1.0f,        -1.0f,        1.5f,       -3.0f,           std::nanf(""), 0.25f,
      3 * half, 5 * half, -3 * half,   -5 * half,    1e-7f,      -1e-7f,          0.999999f,     -0.999999f,
      -0.3f,    0.3f,     1.5f * step, -1.5f * step, -11 * step, -0.000335693388f};
  Collector heard;
  {
    CaptureWriter writer(folder / "edges.wav");
    writer.addConsumer(heard.consumer());
    // Already mono at the output's rate, so these values need no resampling, which would smear
    // them before the rounding is tested.
    writer.append(platform::PcmBuffer::monoFloat(edges, 16000));
    appendAll(writer, sineChunks({SampleFormat::float32, 44100, 2, true}, 0.5, 300, 0.9, 700));
    writer.finish();
  }
  platform::AudioFileReader reader(folder / "edges.wav");
  // Room for 16 frames more than expected, so that a file with too many frames gives a different
  // read count instead of being cut to the right one.
  platform::PcmBuffer block(reader.processingFormat(), heard.samples.size() + 16);
  ASSERT_EQ(reader.read(block, heard.samples.size() + 16), heard.samples.size());
  const std::span<const float> fromFile = block.floatSamples();
  // Consumers hear the samples before they are rounded for the file. asWritten has to repeat that
  // rounding, and the results are compared with what the reader returns.
  const std::vector<float> written = CaptureWriter::asWritten(heard.samples);
  ASSERT_EQ(written.size(), heard.samples.size());
  // Bit patterns are compared because == on floats takes -0.0 and 0.0 as equal and a NaN as
  // different from itself.
  for (std::size_t i = 0; i < written.size(); ++i)
    ASSERT_EQ(std::bit_cast<std::uint32_t>(written[i]), std::bit_cast<std::uint32_t>(fromFile[i]))
        << "sample " << i << ": " << heard.samples[i];
}

TEST(CaptureWriterTest, AConsumerThatRemovesItselfOrIsRemovedGetsNothingMore) {
  TemporaryDirectory folder;
  CaptureWriter writer(folder / "take.wav");
  const auto input = sineChunks(AudioFormat::monoFloat(16000), 0.5, 440, 0.5, 1600);
  int selfRemoving = 0;
  // Captured by reference and filled in when addConsumer returns. That is early enough, since the
  // lambda first runs at the append further down.
  platform::Uuid selfId;
  selfId = writer.addConsumer([&](std::span<const float>) {
    ++selfRemoving;
    writer.removeConsumer(selfId);
    writer.addConsumer([](std::span<const float>) {});  // registering from a call does not deadlock
  });
  Collector removed;
  const auto removedId = writer.addConsumer(removed.consumer());
  // Reaches both consumers once. The first removes itself during this call, the second is removed
  // right after it.
  writer.append(input[0]);
  writer.removeConsumer(removedId);
  writer.removeConsumer(platform::Uuid::random());  // unknown ids change nothing
  // Sends all five buffers, so a consumer that was still registered would be called again.
  appendAll(writer, input);
  writer.finish();
  EXPECT_EQ(selfRemoving, 1);
  EXPECT_EQ(removed.calls, 1);
}

TEST(CaptureWriterTest, AFinishedWriterIgnoresAudioAndASecondFinish) {
  TemporaryDirectory folder;
  const auto file = folder / "take.wav";
  CaptureWriter writer(file);
  Collector late;
  appendAll(writer, sineChunks(AudioFormat::monoFloat(16000), 0.25, 440, 0.5));
  writer.finish();
  // A snapshot of the closed file, to show that the later audio and the second finish leave it
  // alone.
  const std::string finished = testing_support::readFile(file);
  // Registering with a finished writer is accepted, but neither the append nor the second finish
  // may call this consumer.
  writer.addConsumer(late.consumer());
  appendAll(writer, sineChunks(AudioFormat::monoFloat(16000), 0.25, 440, 0.5));
  writer.finish();
  EXPECT_EQ(late.calls, 0);
  EXPECT_EQ(testing_support::readFile(file), finished);
  // Just the first quarter of a second: 0.25 * 16000 frames.
  EXPECT_EQ(readWav(file).samples.size(), 4000u);
}

TEST(CaptureWriterTest, FinishFromAnotherThreadWaitsForQueuedBuffersAndTheTail) {
  TemporaryDirectory folder;
  const auto file = folder / "take.wav";
  auto writer = std::make_shared<CaptureWriter>(file);
  std::atomic<std::size_t> delivered{0};
  std::atomic<bool> onQueue{true};
  // Takes the writer by reference: a shared_ptr copy kept inside the writer's own consumer would
  // form a cycle and keep the writer alive for good.
  writer->addConsumer([&](std::span<const float> piece) {
    // Holds for the held-back end as well, although finish is called from the test's thread.
    if (!writer->queue().isCurrent()) onQueue = false;
    delivered += piece.size();
  });
  for (auto& buffer : sineChunks(AudioFormat::monoFloat(48000), 0.5, 440, 0.5)) {
    auto shared = std::make_shared<platform::PcmBuffer>(std::move(buffer));
    // Each queued block shares ownership of the writer and its buffer, so both live until the
    // block has run.
    writer->queue().async([writer, shared] { writer->append(*shared); });
  }
  // Called while blocks may still be queued. If it did not wait for them, the count would fall
  // short of the 8000 frames that half a second gives.
  writer->finish();
  EXPECT_EQ(delivered, readWav(file).samples.size());
  EXPECT_EQ(delivered, 8000u);
  EXPECT_TRUE(onQueue);
}

TEST(CaptureWriterTest, AFormatChangeLosesNoSamples) {
  TemporaryDirectory folder;
  const auto file = folder / "take.wav";
  Collector collected;
  {
    CaptureWriter writer(file);
    writer.addConsumer(collected.consumer());
    appendAll(writer, sineChunks(AudioFormat::monoFloat(48000), 0.5, 440, 0.5));
    // The first format's converter still holds back its end at this point; dropping it at the
    // switch would leave the total below 16000.
    appendAll(writer, sineChunks({SampleFormat::int16, 44100, 2, true}, 0.5, 440, 0.5));
    writer.finish();
  }
  // Each half resamples to exactly 8000 frames once its converter is drained.
  EXPECT_EQ(readWav(file).samples.size(), 16000u);
  EXPECT_EQ(collected.samples.size(), 16000u);
}

TEST(CaptureWriterTest, UnconvertibleAudioIsRefusedAndTheWriterGoesOn) {
  TemporaryDirectory folder;
  const auto file = folder / "take.wav";
  CaptureWriter writer(file);
  // At one frame a second, this buffer would need more frames than a buffer can count.
  platform::PcmBuffer huge(AudioFormat::monoFloat(1), 300000);
  // At 16 kHz this would be 300000 * 16000 = 4.8 billion frames, more than 32 bits can count.
  huge.setFrameLength(300000);
  // Caught by hand so that both the code and the message can be checked.
  try {
    writer.append(huge);
    FAIL() << "the buffer was accepted";
  } catch (const CaptureError& error) {
    EXPECT_EQ(error.code(), CaptureError::Code::unsupportedFormat);
    EXPECT_STREQ(error.what(), "The microphone's audio format is not supported.");
  }
  // The refused buffer must leave nothing behind: this quarter of a second alone makes up the 4000
  // frames.
  appendAll(writer, sineChunks(AudioFormat::monoFloat(16000), 0.25, 440, 0.5));
  writer.finish();
  EXPECT_EQ(readWav(file).samples.size(), 4000u);
}

TEST(CaptureWriterTest, AFileThatCannotBeCreatedIsAnError) {
  TemporaryDirectory folder;
  // The constructor itself creates the file, so the error comes at once and not with the first
  // buffer.
  EXPECT_THROW(CaptureWriter(folder / "missing" / "take.wav"), platform::AudioError);
}

}  // namespace
}  // namespace quedra
