/*
 * Checks how a long recording is decoded under candidate layouts A, B and C and which of them is
 * kept. The first two tests feed hand-made statistics and tokens straight into the choice and
 * agreement functions, so the thresholds are pinned without a model. The next two run fixture
 * recordings through the decoding path and read the outcome back from the transcript, the progress
 * values and the log line of the probe. The last one watches which samples a single chunk asks its
 * source for.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Rivulet/asr/longaudio/ChunkProcessor.hpp"
#include "Rivulet/asr/longaudio/DualDecodeArbitration.hpp"
#include "Rivulet/asr/parakeet/AsrManager.hpp"
#include "Rivulet/asr/parakeet/AsrManagerWindowDecoder.hpp"
#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "tests/Rivulet/support/LongAudioFixture.hpp"
#include "tests/support/LogCapture.hpp"

namespace rivulet {
namespace {

using Layout = DualDecodeLayout;
using Statistics = ProbeStatistics;

// The second field holds the summed confidence, not the mean, so the mean is multiplied back up:
// 20 tokens at 0.8 are stored as {20, 16}.
Statistics stats(std::int64_t count, float mean) { return {count, mean * static_cast<float>(count)}; }

// The result must carry token timings, since the optional is dereferenced without a check.
std::vector<std::int64_t> idsOf(const ASRResult& result) {
  std::vector<std::int64_t> ids;
  for (const TokenTiming& timing : *result.tokenTimings) ids.push_back(timing.tokenId);
  return ids;
}

ASRConfig dualDecodeConfig() {
  ASRConfig config;
  config.dualDecodeArbitration = true;
  return config;
}

TEST(DualDecodeArbitrationTest, TheProbeRuleFavoursTheSilenceAlignedLayout) {
  struct Case {
    const char* name;
    Statistics a, b, c;
    float agreement;
    Layout expected;
  };
  // Lengths are judged relative to A's 20 tokens. C wins at 23 (1.15) with agreement 0.75, but not
  // at 22 (1.1) or with agreement 0.7. B wins from 12 (0.6) to 18 (0.9), both ends included, and
  // must be strictly more confident. The C rows give B the same figures as A, and the B rows do so
  // for C, so one rule is tested at a time.
  const Case cases[] = {
      {"C longer, agreeing, as confident", stats(20, 0.8f), stats(20, 0.8f), stats(23, 0.82f), 0.75f,
       Layout::c},
      {"C agreeing too little", stats(20, 0.8f), stats(20, 0.8f), stats(23, 0.8f), 0.7f, Layout::a},
      {"C not long enough", stats(20, 0.8f), stats(20, 0.8f), stats(22, 0.8f), 1.0f, Layout::a},
      {"C less confident", stats(20, 0.8f), stats(20, 0.8f), stats(23, 0.76f), 1.0f, Layout::a},
      {"B at 0.6 and more confident", stats(20, 0.8f), stats(12, 0.9f), stats(20, 0.8f), 1.0f, Layout::b},
      {"B at 0.9 and more confident", stats(20, 0.8f), stats(18, 0.9f), stats(20, 0.8f), 1.0f, Layout::b},
      {"B below 0.6", stats(20, 0.8f), stats(11, 0.9f), stats(20, 0.8f), 1.0f, Layout::a},
      {"B above 0.9", stats(20, 0.8f), stats(19, 0.9f), stats(20, 0.8f), 1.0f, Layout::a},
      {"B as confident", stats(20, 0.8f), stats(15, 0.8f), stats(20, 0.8f), 1.0f, Layout::a},
      {"B empty", stats(20, 0.8f), stats(0, 0), stats(20, 0.8f), 1.0f, Layout::a},
      {"no probe", stats(0, 0), stats(0, 0), stats(0, 0), 1.0f, Layout::a},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DualDecodeArbitration::chooseLayout(c.a, c.b, c.c, c.agreement), c.expected) << c.name;
  }
  // With no tokens the mean is minus infinity rather than 0/0, so an empty layout ranks below one
  // with a real confidence instead of comparing as NaN.
  EXPECT_EQ(stats(0, 0).meanConfidence(), -std::numeric_limits<float>::infinity());
}

TEST(DualDecodeArbitrationTest, AgreementCountsEachReferenceTokenOnceWithinTheTolerance) {
  const std::vector<std::vector<FrameToken>> a{{{7, 500, 0.9f, 1}, {8, 600, 0.9f, 1}}};
  struct Case {
    std::vector<FrameToken> c;
    float expected;
  };
  // One match out of the two reference tokens gives 0.5. Frames 488 and 512 lie exactly 12 from
  // 500 and still match, while 487 and 513 lie 13 away and do not. Two candidates near the same
  // reference token count once, and a token at the right frame with another id does not count.
  const Case cases[] = {
      {{{7, 488, 0.9f, 1}}, 0.5f},
      {{{7, 512, 0.9f, 1}}, 0.5f},
      {{{7, 487, 0.9f, 1}, {7, 513, 0.9f, 1}}, 0.0f},
      {{{7, 500, 0.9f, 1}, {7, 501, 0.9f, 1}}, 0.5f},
      {{{8, 500, 0.9f, 1}, {7, 600, 0.9f, 1}}, 0.0f},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(DualDecodeArbitration::probeAgreement(a, {c.c}, 12), c.expected);
  // Nothing to compare counts as full agreement, which avoids dividing by zero.
  EXPECT_FLOAT_EQ(DualDecodeArbitration::probeAgreement({}, {}, 12), 1.0f);
}

TEST(DualDecodeArbitrationTest, LongRecordingsAreTranscribedWholeAfterTheProbe) {
  const testing::Recording recording = testing::speech(70, 5);
  AsrManager manager(dualDecodeConfig(), testing::longAudioModels(AsrModelVersion::v3));
  const ArrayAudioSampleSource source(recording.samples);
  const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0);
  // The step of 207360 is the 239360-sample window less 32000 samples, the 2 s of overlap at 16
  // kHz.
  const std::size_t chunks = processor.layout().silenceAlignedChunkStarts(239360, 207360, false).size();
  ASSERT_GE(chunks, 5u) << "the probe covers chunks 1 to 3 and later chunks follow";

  // The log capture and the progress stream are set up before the transcription, whose messages
  // and values they collect.
  testing_support::LogCapture logs;
  AsyncStream<double> progress = manager.transcriptionProgressStream();
  TdtDecoderState state(2);
  const ASRResult result = manager.transcribe(std::span<const float>(recording.samples), state);
  EXPECT_EQ(result.text, recording.text);
  EXPECT_EQ(idsOf(result), recording.tokens);
  // A token starts one 0.08 s frame before its recorded frame, clamped at zero: frame 10 gives
  // 0.72 s, and frames 0 and 1 both give 0.
  for (std::size_t i = 0; i < recording.frames.size(); ++i) {
    EXPECT_NEAR((*result.tokenTimings)[i].startTime,
                std::max<std::int64_t>(recording.frames[i] - 1, 0) * 0.08, 1e-9);
  }

  std::vector<double> values;
  while (auto value = progress.next()) values.push_back(*value);
  // Chunks 1 to 3 finish together with the probe, so progress jumps from one chunk to four. With
  // five chunks the values are 0, 0.2, 0.8, 1 and 1: the last chunk already reaches 1, and the end
  // of the run reports it again.
  std::vector<double> expected{0.0, 1.0 / static_cast<double>(chunks), 4.0 / static_cast<double>(chunks)};
  for (std::size_t u = 4; u < chunks; ++u)
    expected.push_back(static_cast<double>(u + 1) / static_cast<double>(chunks));
  expected.push_back(1.0);
  ASSERT_EQ(values.size(), expected.size());
  for (std::size_t i = 0; i < values.size(); ++i) EXPECT_DOUBLE_EQ(values[i], expected[i]) << i;

  const std::vector<std::string> lines = logs.messages("ChunkProcessor");
  const auto probe = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
    return line.starts_with("[dual-decode probe] ");
  });
  ASSERT_NE(probe, lines.end());
  EXPECT_TRUE(probe->ends_with(" -> A")) << *probe;
}

TEST(DualDecodeArbitrationTest, ARecordingOfOneChunkNeedsNoProbe) {
  const testing::Recording recording = testing::speech(10);
  AsrManager manager(dualDecodeConfig(), testing::longAudioModels(AsrModelVersion::v3));
  const ArrayAudioSampleSource source(recording.samples);
  const ChunkProcessor processor(source, source.sampleCount(), AppLogger("ChunkProcessor"), 2.0, 1280, 0);
  testing_support::LogCapture logs;
  std::vector<double> progress;
  AsrManagerWindowDecoder decoder(manager);
  const ASRResult result = processor.processWithDualDecodeArbitration(
      decoder, {}, {240000, std::nullopt}, ChunkProcessor::Clock::now(),
      [&](double value) { progress.push_back(value); });
  EXPECT_EQ(result.text, recording.text);
  EXPECT_EQ(progress, std::vector<double>{1.0});
  // The probe line is logged even when no chunk was probed, with the ratios of empty counts given
  // as 1. Comparing the whole list also requires that nothing else is logged under this name.
  EXPECT_EQ(
      logs.messages("ChunkProcessor"),
      std::vector<std::string>{"[dual-decode probe] A=(n=0, conf=-inf) B=(n=0, conf=-inf) C=(n=0, conf=-inf) "
                               "B/A=1 C/A=1 C-agree=1 -> A"});
}

TEST(DualDecodeArbitrationTest, AFinalChunkReadsBackToFillItsWindow) {
  AsrManager manager(ASRConfig::defaultConfig(), testing::longAudioModels(AsrModelVersion::v3));
  AsrManagerWindowDecoder decoder(manager);
  struct Case {
    const char* name;
    std::size_t total;
    std::int64_t start, warmup, speechEnd;
    std::pair<std::int64_t, std::int64_t> read;  // offset, count
  };
  // A window passing the speech end is moved back to end there, its start rounded up to a multiple
  // of 1280: 500000 - 239360 = 260640 becomes 261120, leaving 238880 samples. With speech ending
  // at 450000, 210640 becomes 211200, and the full window then reads 560 samples past the speech
  // end. Warm-up moves the start back (207360 - 8960 = 198400) without lengthening the read.
  const Case cases[] = {
      {"final chunk", 500000, 413440, 0, 500000, {261120, 238880}},
      {"final chunk, speech ending early", 500000, 413440, 0, 450000, {211200, 239360}},
      {"warm-up chunk", 1000000, 207360, 8960, 1000000, {198400, 239360}},
      {"past the speech end", 500000, 460000, 0, 450000, {0, 0}},
  };
  for (const Case& c : cases) {
    const testing::RecordingSource source(std::vector<float>(c.total, 0.0f));
    const ChunkLayout layout(source, source.sampleCount(), {2.0, 1280, 0});
    EXPECT_TRUE(DualDecodeArbitration(layout)
                    .decodeOneChunk({c.start, 239360, c.warmup, c.speechEnd}, decoder, {240000, std::nullopt})
                    .empty());
    const auto reads = source.reads();
    // A count of zero in the table means the source must not be read at all.
    if (c.read.second == 0) {
      EXPECT_TRUE(reads.empty()) << c.name;
    } else {
      EXPECT_EQ(reads, (std::vector<std::pair<std::int64_t, std::int64_t>>{c.read})) << c.name;
    }
  }
}

}  // namespace
}  // namespace rivulet
