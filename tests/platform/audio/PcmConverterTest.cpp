/*
 * Drives the PCM converter by pulling: convert fills an output buffer and calls an input function
 * whenever it wants more, which lends a buffer with haveData or answers noDataNow or endOfStream.
 * The caller repeats convert until the returned status is endOfStream, taking the frames out after
 * each call. On top of this loop the tests check exact frame counts, phase, channel folding, int16
 * limits and input that arrives in pieces.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/audio/AudioError.hpp"
#include "platform/audio/PcmConverter.hpp"
#include "tests/support/audio/AudioFixtures.hpp"

namespace platform {
namespace {

using Converter = PcmConverter;

// Hands `input` over once, then reports the end of the stream; collects every output
// frame of channel 0 through outputs of `block` frames.
std::vector<float> convertAll(Converter& converter, const PcmBuffer& input, std::size_t block) {
  // Captured by reference, so the answer carries over from one convert call to the next: the first
  // request gets the input, later ones get the end.
  bool handedOver = false;
  const Converter::InputFunction provide = [&](const PcmBuffer*& buffer) {
    if (handedOver) return Converter::InputStatus::endOfStream;
    handedOver = true;
    buffer = &input;
    return Converter::InputStatus::haveData;
  };
  std::vector<float> collected;
  PcmBuffer output(converter.outputFormat(), block);
  // The bound turns a converter that never ends into a test failure instead of a hang.
  for (int calls = 0; calls < 100000; ++calls) {
    const auto status = converter.convert(output, provide);
    // Frames are taken before the status is looked at, because the call that reports the end can
    // still deliver the last ones.
    for (std::size_t i = 0; i < output.frameLength(); ++i) collected.push_back(output.sample(i, 0));
    if (status == Converter::OutputStatus::endOfStream) return collected;
  }
  ADD_FAILURE() << "the converter never reported the end of the stream";
  return collected;
}

TEST(PcmConverterTest, ResamplesToSixteenKilohertzWithExactFrameCounts) {
  struct Case {
    double rate;
    std::size_t frames;
    std::size_t expected;
  };
  // The expected count is frames * 16000 / rate, rounded to nearest: 1000 frames at 44100 Hz give
  // 362.8, hence 363, while one frame at 48000 Hz gives 0.33, hence none.
  for (const Case& test :
       {Case{8000, 8000, 16000}, Case{16000, 16000, 16000}, Case{44100, 44100, 16000},
        Case{48000, 48000, 16000}, Case{44100, 1000, 363}, Case{48000, 1, 0}, Case{8000, 3, 6},
        Case{44100, 0, 0}, Case{1000, 10, 160}, Case{384000, 1000, 42}}) {
    const auto input = PcmBuffer::monoFloat(testing_support::tone(440, test.rate, test.frames), test.rate);
    Converter converter(input.format(), AudioFormat::monoFloat(16000));
    const std::vector<float> output = convertAll(converter, input, 4096);
    EXPECT_EQ(output.size(), test.expected) << test.rate << " Hz, " << test.frames << " frames";

    // Short cases must stop here: the loop bound below is unsigned, so an output of 363 frames
    // minus 2000 would wrap to a huge number and read past the end. The cases that go on all yield
    // 16000 frames.
    if (test.frames < 8000) continue;
    // The tone survives in phase: the resampler's delay is compensated.
    const std::vector<float> reference = testing_support::tone(440, 16000, output.size());
    // The ends are skipped because the tone starts and stops abruptly there, which disturbs a
    // filter's output. A stride of 97 is no multiple of the tone's period of about 36.4 samples,
    // so different phases get compared.
    for (std::size_t i = 2000; i < output.size() - 2000; i += 97) {
      EXPECT_NEAR(output[i], reference[i], 2e-3) << test.rate << " Hz, sample " << i;
    }
  }
}

// However far apart the rates, the output lasts as long as the input: what the filter of
// a large ratio still holds after the end is not drained out as extra frames.
TEST(PcmConverterTest, OutputNeverOutlastsTheInputAtExtremeRatios) {
  struct Case {
    double from, to;
    std::size_t frames;
  };
  for (const Case& test :
       {Case{1000, 384000, 3}, Case{1000, 384000, 1000}, Case{384000, 1000, 1000}, Case{1000, 48000, 1}}) {
    const auto input = PcmBuffer::monoFloat(testing_support::tone(100, test.from, test.frames), test.from);
    for (const auto quality : {Converter::Quality::high, Converter::Quality::veryHigh}) {
      Converter converter(input.format(), AudioFormat::monoFloat(test.to), quality);
      const std::vector<float> output = convertAll(converter, input, 4096);
      // Three frames from 1000 Hz to 384000 Hz must give exactly 1152, and 1000 frames the other
      // way 2.6, rounded to 3.
      EXPECT_EQ(output.size(), static_cast<std::size_t>(std::llround(test.frames * test.to / test.from)))
          << test.from << " Hz to " << test.to << " Hz, " << test.frames << " frames";
    }
  }
}

TEST(PcmConverterTest, FoldsChannelsToMonoOrKeepsThem) {
  // A stereo int16 input whose channels differ: the mono output is their average.
  PcmBuffer stereo({SampleFormat::int16, 16000, 2, true}, 3);
  // Left and right alternate: frame 0 is (0.5 + 0) / 2 = 0.25, frame 1 cancels to 0, and frame 2
  // is half of 32767 / 32768.
  const std::vector<std::int16_t> samples{16384, 0, -8192, 8192, 0, 32767};
  std::copy(samples.begin(), samples.end(), stereo.mutableInt16Samples().begin());
  stereo.setFrameLength(3);
  Converter toMono(stereo.format(), AudioFormat::monoFloat(16000));
  const std::vector<float> mono = convertAll(toMono, stereo, 16);
  ASSERT_EQ(mono.size(), 3u);
  EXPECT_FLOAT_EQ(mono[0], 0.25f);
  EXPECT_FLOAT_EQ(mono[1], 0.0f);
  EXPECT_FLOAT_EQ(mono[2], 32767.0f / 65536);

  // Same channel count: interleaved int16 in, planar float out, channels kept apart.
  Converter planar(stereo.format(), {SampleFormat::float32, 16000, 2, false});
  PcmBuffer output(planar.outputFormat(), 8);
  bool given = false;
  // One call is enough here: the output has room for 8 frames, so after the 3 available ones the
  // converter asks again and learns of the end.
  const auto status = planar.convert(output, [&](const PcmBuffer*& buffer) {
    if (given) return Converter::InputStatus::endOfStream;
    given = true;
    buffer = &stereo;
    return Converter::InputStatus::haveData;
  });
  EXPECT_EQ(status, Converter::OutputStatus::endOfStream);
  ASSERT_EQ(output.frameLength(), 3u);
  EXPECT_FLOAT_EQ(output.floatSamples(0)[0], 0.5f);
  EXPECT_FLOAT_EQ(output.floatSamples(1)[1], 0.25f);

  // Four channels into two is neither a fold to mono nor an equal count, so construction throws.
  EXPECT_THROW(Converter(AudioFormat{SampleFormat::float32, 16000, 4, true},
                         AudioFormat{SampleFormat::float32, 16000, 2, true}),
               AudioError);
}

TEST(PcmConverterTest, WritesInt16WithNanAsSilenceAndClipping) {
  const std::vector<float> samples{NAN, 2.0f, -2.0f, 0.5f};
  const auto input = PcmBuffer::monoFloat(samples, 16000);
  Converter converter(input.format(), {SampleFormat::int16, 16000, 1, true});
  PcmBuffer output(converter.outputFormat(), 8);
  bool given = false;
  converter.convert(output, [&](const PcmBuffer*& buffer) {
    if (given) return Converter::InputStatus::endOfStream;
    given = true;
    buffer = &input;
    return Converter::InputStatus::haveData;
  });
  ASSERT_EQ(output.frameLength(), 4u);
  // Clipping is symmetric: -2.0 ends at -32767, not at -32768.
  EXPECT_EQ(std::vector<std::int16_t>(output.int16Samples().begin(), output.int16Samples().end()),
            (std::vector<std::int16_t>{0, 32767, -32767, 16384}));
}

TEST(PcmConverterTest, StreamsPiecesAndReportsADryInput) {
  const std::vector<float> tone = testing_support::tone(300, 48000, 48000);
  Converter converter(AudioFormat::monoFloat(48000), AudioFormat::monoFloat(16000));
  PcmBuffer output(converter.outputFormat(), 1000);
  std::vector<float> collected;
  std::size_t offset = 0;
  bool ended = false;
  // Owns the lent buffers across convert calls. A push_back may relocate the elements, so the
  // converter must be done with one piece by the time it requests the next.
  std::vector<PcmBuffer> pieces;
  int dryReports = 0;
  while (!ended) {
    const auto status = converter.convert(output, [&](const PcmBuffer*& buffer) {
      if (offset >= tone.size()) return Converter::InputStatus::endOfStream;
      // The count is odd after a data piece, so the next request runs dry, and the empty piece
      // pushed then makes it even again. After three dry reports the rest flows without gaps.
      if (pieces.size() % 2 == 1 && dryReports < 3) {  // every other request finds nothing ready
        ++dryReports;
        pieces.push_back(PcmBuffer::monoFloat({}, 48000));
        return Converter::InputStatus::noDataNow;
      }
      // 48000 samples make six pieces of 7001 and a last one of 5994, so piece borders do not line
      // up with the 1000-frame outputs.
      const std::size_t n = std::min<std::size_t>(7001, tone.size() - offset);
      pieces.push_back(PcmBuffer::monoFloat(std::span(tone).subspan(offset, n), 48000));
      offset += n;
      buffer = &pieces.back();
      return Converter::InputStatus::haveData;
    });
    for (std::size_t i = 0; i < output.frameLength(); ++i) collected.push_back(output.sample(i, 0));
    ended = status == Converter::OutputStatus::endOfStream;
  }
  EXPECT_EQ(dryReports, 3);
  // Dry requests neither drop nor insert frames: 48000 / 3 = 16000.
  ASSERT_EQ(collected.size(), 16000u);
  const std::vector<float> reference = testing_support::tone(300, 16000, 16000);
  for (std::size_t i = 1000; i < 15000; i += 101) EXPECT_NEAR(collected[i], reference[i], 2e-3) << i;

  // After a reset the converter takes a new stream.
  converter.reset();
  // The earlier stream had already ended, so this passes only if reset clears that state. 4800
  // frames give 1600, spread over at least five outputs of 333.
  const auto again = PcmBuffer::monoFloat(std::span(tone).first(4800), 48000);
  EXPECT_EQ(convertAll(converter, again, 333).size(), 1600u);
}

}  // namespace
}  // namespace platform
