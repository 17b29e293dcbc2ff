// The FSMN voice-activity, Paraformer, SenseVoice and LS-EEND models the converter made from
// synthetic checkpoints of the published layouts (the fixture converts them into
// QUEDRA_CONVERTED_FUNASR_HOME/Rivulet/Models), found there as cached and run through the
// families' own API on real read speech from Debian's pocketsphinx-testdata: speech segments,
// transcripts with timestamps, diarization records. With random weights what they find is made
// up; what is checked is that every converted model loads and runs as its family expects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "Rivulet/asr/paraformer/ParaformerManager.hpp"
#include "Rivulet/asr/sensevoice/SenseVoiceManager.hpp"
#include "Rivulet/diarization/lseend/LSEENDDiarizer.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "Rivulet/models/Repo.hpp"
#include "Rivulet/vad/fsmn/FsmnVadManager.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "tests/tools/ConvertedHomeTest.hpp"
#include "tests/tools/ReadSpeech.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
namespace contract = platform::contract;
using ModelNames::LSEEND::StepSize;
using ModelNames::LSEEND::Variant;

// The recording is read while the fixture is constructed, before the base class's SetUp switches
// the data home, so reading it cannot rely on that switch.
class ConvertedFunAsrModels : public testing::ConvertedHomeTest {
 protected:
  ConvertedFunAsrModels() : ConvertedHomeTest("QUEDRA_CONVERTED_FUNASR_HOME") {}

  const std::vector<float> speech = testing::readSpeech();
  // Must stay declared after speech, since members initialize in declaration order. At 16 kHz,
  // 80000 samples give 5.0 s, the upper bound for the times checked below.
  const double seconds = static_cast<double>(speech.size()) / 16000.0;
};

// Compares names only and loads no model: the folders the converter's contract writes to must
// equal those the library looks in, or a converted set would not be found.
TEST_F(ConvertedFunAsrModels, TheConverterWritesTheFoldersTheFamiliesLoad) {
  EXPECT_EQ(Repo(Repo::fsmnVad).folderName(), contract::fsmnVad::folder);
  EXPECT_EQ(Repo(Repo::paraformerLargeZh).folderName(), contract::paraformer::folder);
  EXPECT_EQ(Repo(Repo::senseVoiceSmall).folderName(), contract::senseVoice::folder);
  // Pairs each variant with its repository and the contract's short name, from which the expected
  // paths below are built.
  const struct {
    Variant variant;
    Repo::Case repo;
    std::string_view shortName;
  } variants[] = {{Variant::ami, Repo::lseendAmi, contract::lseend::variants::ami},
                  {Variant::callhome, Repo::lseendCallHome, contract::lseend::variants::callhome},
                  {Variant::dihard2, Repo::lseendDihard2, contract::lseend::variants::dihard2},
                  {Variant::dihard3, Repo::lseendDihard3, contract::lseend::variants::dihard3}};
  for (const auto& v : variants) {
    const std::string shortName(v.shortName);
    EXPECT_EQ(Repo(v.repo).folderName(), std::string(contract::lseend::folder) + "/" + shortName);
    EXPECT_EQ(Repo(v.repo).subPath(), std::string(contract::lseend::stepsFolder) + "/" + shortName);
    // The contract's steps are indexed from 0 and the StepSize values from 1, so steps[0] goes
    // with StepSize 1. The order of the contract's list therefore matters: swapping two entries
    // would break the file names. The step's name appears twice in each path, as the folder and as
    // the file's suffix.
    for (std::size_t step = 0; step < contract::lseend::steps.size(); ++step)
      EXPECT_EQ(ModelNames::LSEEND::fileName(v.variant, static_cast<StepSize>(step + 1)),
                std::string(contract::lseend::steps[step]) + "/" +
                    std::string(contract::lseend::modelPrefix) + shortName + "_" +
                    std::string(contract::lseend::steps[step]) + ".mlmodelc");
  }
}

TEST_F(ConvertedFunAsrModels, TheFsmnDetectorFindsSpeechSegments) {
  FsmnVadManager detector(FsmnVadModels::load(FsmnVadModels::download()));
  const std::vector<FsmnVadSegment> segments = detector.detect(speech);
  // Stops here when nothing is found, as the loop below would pass on an empty list.
  ASSERT_FALSE(segments.empty());
  std::int64_t previousEnd = 0;
  for (const auto& segment : segments) {
    // Segments must come in time order without overlap; one may start exactly where the previous
    // one ended, but none may be empty.
    EXPECT_GE(segment.startMs, previousEnd);
    EXPECT_LT(segment.startMs, segment.endMs);
    // The length is rounded up to whole milliseconds, so a recording of 2.0005 s allows an end at
    // 2001.
    EXPECT_LE(segment.endMs, static_cast<std::int64_t>(std::ceil(seconds * 1000)));
    previousEnd = segment.endMs;
  }
}

TEST_F(ConvertedFunAsrModels, ParaformerTranscribesWithTimestampsInBothPrecisions) {
  for (const ParaformerPrecision precision : {ParaformerPrecision::fp16, ParaformerPrecision::int8}) {
    SCOPED_TRACE(std::string(rawValue(precision)));
    const ParaformerManager recognizer(ParaformerModels::load(ParaformerModels::modelFolder(), precision));
    EXPECT_FALSE(recognizer.transcribe(speech).empty());
    const std::vector<TimestampedSegment> timed = recognizer.transcribeWithTimestamps(speech);
    ASSERT_FALSE(timed.empty());
    for (const auto& segment : timed) {
      EXPECT_FALSE(segment.text.empty());
      EXPECT_TRUE(std::isfinite(segment.startTime) && std::isfinite(segment.endTime));
      EXPECT_GE(segment.startTime, 0.0);
      // Unlike the voice-activity segments above, a timestamped segment may have zero length.
      EXPECT_LE(segment.startTime, segment.endTime);
      EXPECT_LE(segment.endTime, seconds + 1e-6);
    }
  }
}

TEST_F(ConvertedFunAsrModels, SenseVoiceTranscribesInEveryPrecision) {
  for (const SenseVoiceEncoderPrecision precision :
       {SenseVoiceEncoderPrecision::fp16, SenseVoiceEncoderPrecision::int8,
        SenseVoiceEncoderPrecision::fp32}) {
    SCOPED_TRACE(std::string(rawValue(precision)));
    const SenseVoiceManager recognizer(SenseVoiceModels::load(SenseVoiceModels::modelFolder(), precision),
                                       SenseVoiceConfig::defaultLanguage, SenseVoiceConfig::defaultTextNorm);
    const std::string text = recognizer.transcribe(speech);
    EXPECT_FALSE(text.empty());
    // SenseVoice marks language, emotion and the like with tags such as <|en|>; none may be left
    // in the text handed to the caller.
    EXPECT_EQ(text.find("<|"), std::string::npos) << text;
  }
}

TEST_F(ConvertedFunAsrModels, LSEENDDiarizesReadSpeechAtEveryStep) {
  // Each step size has its own model file, so the diarizer is built and initialized anew on every
  // pass.
  for (const StepSize step : {StepSize::step100ms, StepSize::step500ms}) {
    SCOPED_TRACE(ModelNames::LSEEND::description(step));
    LSEENDDiarizer diarizer;
    diarizer.initialize(
        LSEENDModel::loadFromHuggingFace(Variant::dihard3, step, models(), platform::ComputeUnits::cpuOnly));
    EXPECT_EQ(diarizer.targetSampleRate(), 8000);
    EXPECT_EQ(diarizer.numSpeakers(), 10);
    // The model works at 8 kHz and the recording is at 16 kHz, so the recording's own rate is
    // passed along with the samples.
    const auto timeline = diarizer.processComplete(speech, 16000.0, std::nullopt, true, nullptr);
    // One frame per 100 ms of the recording, the warm-up dropped and the tail flushed.
    EXPECT_NEAR(static_cast<double>(timeline->numFinalizedFrames()), seconds * 10, 10);
    const std::vector<float> probabilities = timeline->finalizedPredictions();
    ASSERT_FALSE(probabilities.empty());
    // ASSERT ends the test at the first bad value instead of reporting each one. A NaN fails too,
    // because both comparisons are false for it.
    for (const float p : probabilities) ASSERT_TRUE(p >= 0.0f && p <= 1.0f) << p;
    // Counts segments over all speakers. Single speakers may have none, but without the final
    // check the loops would pass on a timeline with no segments at all.
    std::size_t records = 0;
    for (const auto& [slot, speaker] : timeline->speakers()) {
      for (const auto& segment : speaker->finalizedSegments()) {
        ++records;
        EXPECT_LT(segment.startFrame, segment.endFrame);
        EXPECT_GE(segment.startTime(), 0.0f);
        // The small tolerance absorbs float rounding when frame numbers are turned into seconds.
        EXPECT_LE(segment.endTime(), timeline->finalizedDuration() + 1e-4f);
      }
    }
    EXPECT_GT(records, 0u);
  }
}

}  // namespace
}  // namespace rivulet
