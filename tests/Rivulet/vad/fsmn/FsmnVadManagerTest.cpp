/*
 * Checks how FsmnVadManager turns audio into speech segments in milliseconds, using a scripted
 * preprocessor and scorer. Each test writes the wanted silence probability of a frame into the
 * audio itself; the preprocessor copies it into the features and the scorer returns it, so the
 * expected segments depend only on the manager's own framing, windowing and chunking. A frame is
 * 160 samples, or 10 ms.
 */
#include <gtest/gtest.h>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/vad/fsmn/FsmnVadManager.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using testing_support::FakeModel;

// Audio whose frame t (samples 160·t onward) the scripted pair scores with silence
// probability silence[t]: the first sample of each frame carries it.
std::vector<float> audioOf(const std::vector<float>& silence) {
  std::vector<float> audio(silence.size() * 160, 0.0f);
  // The division undoes the manager's scaling of samples by 32768. Both steps are by a power of
  // two and therefore exact, so 0.2f arrives as the same float and the case at exactly 0.2 is
  // meaningful.
  for (std::size_t t = 0; t < silence.size(); ++t) audio[t * 160] = silence[t] / 32768.0f;
  return audio;
}

std::vector<float> frames(std::initializer_list<std::pair<float, int>> runs) {
  std::vector<float> values;
  for (const auto& [p, count] : runs) values.insert(values.end(), count, p);
  return values;
}

// The preprocessor makes one 400-value frame per 160 samples, the first value the scaled
// sample it starts with; the scorer answers [silence, speech] per frame of its bucket.
FsmnVadModels scriptedPair(bool withFeatures = true, bool withScores = true) {
  // Either flag set to false leaves out that stage's output while the model still runs, which is
  // how the missing-output test reaches its two errors.
  auto preprocessor = std::make_shared<FakeModel>(
      platform::ModelDescription{}, [withFeatures](const platform::FeatureProvider& input, auto*) {
        const platform::MultiArray waveform = *input.featureValue("waveform");
        const std::int64_t count = waveform.shape()[1] / 160;
        platform::MultiArray features({1, count, 400}, platform::MultiArrayDataType::float32);
        features.fill(0.0);
        for (std::int64_t t = 0; t < count; ++t)
          features.setValue({0, t, 0}, waveform.value(t * 160) / 32768.0 * 32768.0);
        platform::FeatureDictionary output;
        if (withFeatures) output["features"] = features;
        return output;
      });
  auto scorer = std::make_shared<FakeModel>(
      platform::ModelDescription{}, [withScores](const platform::FeatureProvider& input, auto*) {
        const platform::MultiArray feats = *input.featureValue("feats");
        // The frame count is read from the input, so there is one pair of scores for each frame
        // handed over, whatever bucket size the manager picks.
        const std::int64_t bucket = feats.shape()[1];
        platform::MultiArray scores({1, bucket, 2}, platform::MultiArrayDataType::float32);
        for (std::int64_t i = 0; i < bucket; ++i) {
          scores.setValue({0, i, 0}, feats.value({0, i, 0}));
          scores.setValue({0, i, 1}, 1.0 - feats.value({0, i, 0}));
        }
        platform::FeatureDictionary output;
        if (withScores) output["scores"] = scores;
        return output;
      });
  return {preprocessor, scorer};
}

TEST(FsmnVadManagerTest, SegmentsFollowTheWindowLookBackHangOverAndLongestSegment) {
  struct Case {
    const char* what;
    std::vector<float> silence;
    std::vector<FsmnVadSegment> expected;
  };
  // Frame 100 is at 1000 ms, and the segment opens 21 frames earlier at 790 ms. Where speech stops
  // at frame 300, the segment runs on to 3130 ms, 130 ms past the last speech. In the 70 s case
  // the second segment opens at 59660 ms, 340 ms before the first one ends, so callers must not
  // assume that segments are disjoint.
  const std::vector<Case> cases = {
      {"empty audio", {}, {}},
      {"speech from frame 100 never ends", frames({{0.9f, 100}, {0.1f, 900}}), {{790, 10000}}},
      {"a silence probability of exactly 0.2 is speech", frames({{0.9f, 100}, {0.2f, 900}}), {{790, 10000}}},
      {"speech from 100 to 299 ends 70 frames before the 80th silent decision",
       frames({{0.9f, 100}, {0.1f, 200}, {0.9f, 700}}),
       {{790, 3130}}},
      {"70 s of speech: cut at 60 s, the next opens with its own look-back",
       frames({{0.1f, 7000}}),
       {{0, 60000}, {59660, 70000}}},
      {"never speech", frames({{0.5f, 500}}), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FsmnVadManager manager(scriptedPair());
    EXPECT_EQ(manager.detect(audioOf(c.silence)), c.expected);
  }
}

TEST(FsmnVadManagerTest, LongAudioIsOneFrameSequenceAcrossChunks) {
  // 4000 frames: the first chunk scores 3052, the second starts two frames before its end.
  FsmnVadManager manager(scriptedPair());
  // Speech begins at frame 3000 and runs across the chunk boundary. The start is again 210 ms
  // early (30000 - 210 = 29790) and there is one segment, so neither the decision state nor the
  // frame numbering restarts with the second chunk.
  const std::vector<FsmnVadSegment> segments = manager.detect(audioOf(frames({{0.9f, 3000}, {0.1f, 1000}})));
  EXPECT_EQ(segments, (std::vector<FsmnVadSegment>{{29790, 40000}}));
}

TEST(FsmnVadManagerTest, MissingModelOutputsAreProcessingFailures) {
  struct Case {
    bool features;
    bool scores;
    const char* message;
  };
  for (const Case c :
       {Case{false, true, "ASR processing failed: FSMN-VAD preprocessor produced no `features`"},
        Case{true, false, "ASR processing failed: FSMN-VAD scorer produced no `scores`"}}) {
    FsmnVadManager manager(scriptedPair(c.features, c.scores));
    try {
      // The audio must not be empty here, as empty audio is a valid input that gives no segments
      // instead of an error.
      manager.detect(audioOf(frames({{0.1f, 50}})));
      FAIL() << "no failure";
    } catch (const ASRError& error) {
      EXPECT_EQ(error.kind(), ASRError::Kind::processingFailed);
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

}  // namespace
}  // namespace rivulet
