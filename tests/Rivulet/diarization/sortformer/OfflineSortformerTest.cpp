#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "Rivulet/audio/AudioWAV.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerDiarizer.hpp"
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/SortformerSpeakerStitcher.hpp"
#include "Rivulet/diarization/timeline/DiarizerTimelineError.hpp"
#include "platform/audio/AudioError.hpp"
#include "tests/Rivulet/diarization/sortformer/ScriptedSortformerModel.hpp"
#include "tests/Rivulet/diarization/sortformer/SortformerRuns.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using testing::toneRecording;
using testing::turnsByStart;

constexpr int kT = OfflineSortformerConfig::windowMelFrames;
constexpr int kMels = OfflineSortformerConfig::melFeatures;
constexpr float kLow = 300;
constexpr float kHigh = 2500;

// A stand-in for the offline model that hears tones in its feature-major "mel" input: an
// output frame whose loudest band is low lights a slot, a high one another, silence none.
// Which slots those are is chosen per call, the way a real model numbers the speakers of
// each window in its own order.
struct ScriptedOfflineModel {
  struct Call {
    int melLength;
    std::vector<float> mel;  // feature-major, as the model saw it
  };
  std::vector<std::pair<int, int>> slotsPerCall;  // (low slot, high slot); the last repeats
  std::size_t outputFrames = 384;
  std::vector<Call> calls;

  std::shared_ptr<platform::Model> model() {
    return std::make_shared<
        testing_support::FakeModel>(platform::ModelDescription{}, [this](
                                                                      const platform::FeatureProvider& input,
                                                                      auto*) {
      const auto mel = input.featureValue("mel")->copy();
      const int length = static_cast<int>(input.featureValue("mel_length")->value(0));
      const float* values = mel.data<float>();
      calls.push_back({length, std::vector<float>(values, values + mel.count())});
      const auto [low, high] = slotsPerCall.empty()
                                   ? std::pair{0, 1}
                                   : slotsPerCall[std::min(calls.size(), slotsPerCall.size()) - 1];
      MultiArray preds({1, static_cast<std::int64_t>(outputFrames), 4}, MultiArrayDataType::float32);
      preds.fill(0.02);
      for (std::size_t k = 0; k < outputFrames; ++k) {
        std::vector<float> bands(kMels, 0.0f);
        const int first = static_cast<int>(k) * 8;
        const int last = std::min(first + 8, length);
        for (int t = first; t < last; ++t)
          for (int b = 0; b < kMels; ++b) bands[b] += values[b * kT + t] / static_cast<float>(last - first);
        const auto loudest = std::max_element(bands.begin(), bands.end());
        if (*loudest > -5.0f)
          preds.setValue({0, static_cast<std::int64_t>(k), loudest - bands.begin() < 40 ? low : high}, 0.9);
      }
      return platform::FeatureDictionary{{"speaker_preds", preds}};
    });
  }
};

// 64 s of two voices taking 4 s turns, so every window overlap hears both.
std::vector<float> longConversation() {
  std::vector<std::pair<float, float>> parts;
  for (int i = 0; i < 16; ++i) parts.push_back({i % 2 == 0 ? kLow : kHigh, 4.0f});
  return toneRecording(parts);
}

TEST(SortformerSpeakerStitcherTest, ChoosesTheBestCorrelatedAssignment) {
  // Frames (global, window), four speakers each.
  struct Case {
    const char* name;
    std::vector<float> global;
    std::vector<float> window;
    int frames;
    std::vector<int> expected;
  };
  const std::vector<float> twoVoices = {1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
  const std::vector<Case> cases = {
      {"same order", twoVoices, twoVoices, 3, {0, 1, 2, 3}},
      {"0 and 1 swapped", twoVoices, {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 3, {1, 0, 2, 3}},
      {"window slot 3 is global slot 0", twoVoices, {0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1}, 3, {3, 1, 2, 0}},
      {"silent global: a tie, identity",
       std::vector<float>(12, 0),
       {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0},
       3,
       {0, 1, 2, 3}},
      {"no frames", twoVoices, {0, 1, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0}, 0, {0, 1, 2, 3}},
      {"window shorter than the frames", twoVoices, {0, 1, 0, 0}, 3, {0, 1, 2, 3}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SortformerSpeakerStitcher::alignment(c.global, c.window, c.frames, 4), c.expected) << c.name;
  }
  EXPECT_TRUE(SortformerSpeakerStitcher::alignment({}, {}, 3, 0).empty());
}

TEST(OfflineSortformerModelsTest, EveryWindowRewritesTheWholeInput) {
  ScriptedOfflineModel scripted;
  OfflineSortformerModels models(OfflineSortformerConfig::offlineV2_1(), scripted.model(), 0);
  // Frame t of bin f holds f + t / 10000 so the transpose shows.
  std::vector<float> full(static_cast<std::size_t>(5000) * kMels);
  for (std::size_t t = 0; t < 5000; ++t)
    for (int f = 0; f < kMels; ++f)
      full[t * kMels + f] = static_cast<float>(f) + static_cast<float>(t) / 10000.0f;
  EXPECT_EQ(models.runOffline(full, 5000).size(), 384u * 4);
  models.runOffline(full, 10);
  models.runOffline({}, 0);
  ASSERT_EQ(scripted.calls.size(), 3u);
  EXPECT_EQ(scripted.calls[0].melLength, kT);  // cut at the window
  EXPECT_FLOAT_EQ(scripted.calls[0].mel[5 * kT + 3071], 5.3071f);
  EXPECT_EQ(scripted.calls[1].melLength, 10);
  EXPECT_FLOAT_EQ(scripted.calls[1].mel[7 * kT + 9], 7.0009f);
  EXPECT_EQ(scripted.calls[1].mel[7 * kT + 10], 0.0f);  // nothing of the full window remains
  EXPECT_EQ(scripted.calls[1].mel[127 * kT + 3071], 0.0f);
  EXPECT_EQ(scripted.calls[2].melLength, 0);
  EXPECT_EQ(std::count(scripted.calls[2].mel.begin(), scripted.calls[2].mel.end(), 0.0f), kT * kMels);

  // An output that is missing or not 32-bit float is the model's failure.
  for (const auto type : {std::optional<MultiArrayDataType>(), std::optional(MultiArrayDataType::float16)}) {
    auto broken = std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{}, [type](const platform::FeatureProvider&, auto*) {
          platform::FeatureDictionary out;
          if (type) out.emplace("speaker_preds", MultiArray({1, 384, 4}, *type));
          return out;
        });
    OfflineSortformerModels model(OfflineSortformerConfig::offlineV2_1(), broken, 0);
    try {
      model.runOffline(full, 100);
      ADD_FAILURE() << "no error";
    } catch (const SortformerError& error) {
      EXPECT_EQ(error.kind(), SortformerError::Kind::inferenceFailed);
      EXPECT_STREQ(error.what(), "Inference failed: Missing speaker_preds");
    }
  }
  EXPECT_FLOAT_EQ(OfflineSortformerConfig::frameDurationSeconds(), 8.0f * 160.0f / 16000.0f);
}

struct OfflineSession {
  ScriptedOfflineModel scripted;
  OfflineSortformerDiarizer diarizer;
  explicit OfflineSession(OfflineSortformerConfig config = OfflineSortformerConfig::offlineV2_1())
      : diarizer(config) {
    diarizer.initialize(std::make_shared<OfflineSortformerModels>(config, scripted.model(), 0));
  }
};

TEST(OfflineSortformerDiarizerTest, StitchingUndoesAWindowsOwnSpeakerOrder) {
  const auto samples = longConversation();
  OfflineSession plain;
  const auto reference = plain.diarizer.processComplete(samples);
  ASSERT_EQ(plain.scripted.calls.size(), 3u);  // windows at 0, 22.72 s and 45.44 s
  EXPECT_EQ(reference->numTentativeFrames(), 0);
  EXPECT_EQ(reference->numFinalizedFrames(), (samples.size() / 160 + 7) / 8);
  const auto expected = turnsByStart(*reference);
  ASSERT_EQ(expected.size(), 16u);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(expected[i].slot, i % 2) << i;
    EXPECT_NEAR(expected[i].start, 4.0f * static_cast<float>(i), 0.09f) << i;
  }

  // The second window numbers the voices 2 and 0, the third 1 and 3: the recording's slots
  // stay those of the first window and every frame equals the plain run.
  OfflineSession shuffled;
  shuffled.scripted.slotsPerCall = {{0, 1}, {2, 0}, {3, 1}};
  const auto stitched = shuffled.diarizer.processComplete(samples);
  EXPECT_EQ(turnsByStart(*stitched), expected);
  EXPECT_EQ(stitched->finalizedPredictions(), reference->finalizedPredictions());

  // Without overlap there is nothing to align on: the second window's order stays.
  OfflineSortformerConfig noOverlap;
  noOverlap.overlapOutputFrames = 0;
  OfflineSession unaligned(noOverlap);
  unaligned.scripted.slotsPerCall = {{0, 1}, {2, 0}};
  const auto raw = unaligned.diarizer.processComplete(samples);
  EXPECT_EQ(unaligned.scripted.calls.size(), 3u);  // hops of a whole window: 0, 30.72 s, 61.44 s
  std::set<std::int64_t> lateSlots;
  for (const auto& turn : turnsByStart(*raw))
    if (turn.start > 31.0f) lateSlots.insert(turn.slot);
  EXPECT_EQ(lateSlots, (std::set<std::int64_t>{0, 2}));
}

TEST(OfflineSortformerDiarizerTest, WindowGeometryAtTheEdges) {
  struct Case {
    const char* name;
    std::size_t samples;
    int overlap;
    std::size_t windows;
    int lastLength;  // mel frames of the last window
  };
  // One mel frame per hop of 160 samples: 3072 come from 491520 to 491679 samples.
  const std::vector<Case> cases = {
      {"one second", 16000, 100, 1, 100},
      {"exactly one window: the next lies in the overlap", 491679, 100, 2, 800},
      {"just under a window", 491519, 100, 1, 3071},
      {"overlap beyond the window: hops of one frame", 16000 * 32, 1000, 18, 3064},
      {"negative overlap: hops of a whole window", 16000 * 62, -5, 3, 56},
  };
  for (const auto& c : cases) {
    OfflineSortformerConfig config;
    config.overlapOutputFrames = c.overlap;
    OfflineSession session(config);
    const auto samples = toneRecording({{kLow, static_cast<float>(c.samples) / 16000.0f + 0.01f}});
    const auto timeline = session.diarizer.processComplete(std::span<const float>(samples).first(c.samples));
    ASSERT_EQ(session.scripted.calls.size(), c.windows) << c.name;
    for (std::size_t i = 0; i + 1 < c.windows; ++i)
      EXPECT_EQ(session.scripted.calls[i].melLength, kT) << c.name;
    EXPECT_EQ(session.scripted.calls.back().melLength, c.lastLength) << c.name;
    // The one voice fills every frame, however many windows wrote it.
    EXPECT_EQ(timeline->numFinalizedFrames(), (static_cast<std::int64_t>(c.samples) / 160 + 7) / 8) << c.name;
    const auto got = turnsByStart(*timeline);
    ASSERT_EQ(got.size(), 1u) << c.name;
    EXPECT_EQ(got[0].slot, 0) << c.name;
    EXPECT_FLOAT_EQ(got[0].end, timeline->finalizedDuration()) << c.name;
  }
}

// The publisher's full-context forward scales the recording by 1 / (max + 0.001), its
// largest sample taken signed: the model hears the spectrogram of the recording so scaled.
TEST(OfflineSortformerDiarizerTest, TheModelHearsTheRecordingScaledByItsLargestSample) {
  const auto tone = toneRecording({{kLow, 1.0f}});
  const float peak = *std::max_element(tone.begin(), tone.end());
  std::vector<float> quiet = tone;
  for (float& sample : quiet) sample *= 0.1f;
  std::vector<float> spiked = tone;
  spiked[8000] = -3.0f * peak;  // the largest magnitude, but not the largest sample
  const struct {
    const char* name;
    std::vector<float> samples;
    float scale;
  } cases[] = {{"as recorded", tone, 1.0f / (peak + 0.001f)},
               {"ten times quieter", quiet, 1.0f / (0.1f * peak + 0.001f)},
               {"a larger negative sample", spiked, 1.0f / (peak + 0.001f)}};
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    OfflineSession session;
    session.diarizer.processComplete(row.samples);
    ASSERT_EQ(session.scripted.calls.size(), 1u);
    std::vector<float> scaled = row.samples;
    for (float& sample : scaled) sample *= row.scale;
    AudioMelSpectrogram front({});
    const auto expected = front.computeFlatTransposed(scaled, 0, AudioMelSpectrogram::PaddingMode::center);
    const auto& call = session.scripted.calls[0];
    ASSERT_EQ(call.melLength, 100);
    for (int t = 0; t < call.melLength; t += 7)
      for (int b = 0; b < kMels; b += 11)
        ASSERT_NEAR(call.mel[static_cast<std::size_t>(b * kT + t)],
                    expected.mel[static_cast<std::size_t>(t * kMels + b)], 1e-3)
            << t << " " << b;
  }
}

TEST(OfflineSortformerDiarizerTest, InputsAndFailures) {
  OfflineSortformerDiarizer bare;
  EXPECT_FALSE(bare.isAvailable());
  for (const auto& samples : {std::vector<float>{}, toneRecording({{kLow, 1.0f}})}) {
    try {
      bare.processComplete(samples);
      ADD_FAILURE() << "no error";
    } catch (const SortformerError& error) {
      EXPECT_EQ(error.kind(), SortformerError::Kind::notInitialized);
    }
  }

  OfflineSession session;
  EXPECT_TRUE(session.diarizer.isAvailable());
  const auto empty = session.diarizer.processComplete(std::vector<float>{});
  EXPECT_EQ(empty->numFrames(), 0);
  EXPECT_TRUE(session.scripted.calls.empty());

  // 48 kHz input is resampled first: the same 100 mel frames as one second at 16 kHz.
  const auto second = toneRecording({{kLow, 1.0f}});
  std::vector<float> fast;
  for (const float s : second) fast.insert(fast.end(), 3, s);
  const auto resampled = session.diarizer.processComplete(fast, 48000.0);
  ASSERT_EQ(session.scripted.calls.size(), 1u);
  EXPECT_EQ(session.scripted.calls[0].melLength, 100);
  EXPECT_EQ(resampled->numFinalizedFrames(), 13);
  session.diarizer.processComplete(second, 16000.0);
  EXPECT_EQ(session.scripted.calls[1].melLength, 100);

  // A file is read and brought to 16 kHz first; one that cannot be read is the reader's error.
  testing_support::TemporaryDirectory folder;
  const auto wav = AudioWAV::data(fast, 48000, false);
  testing_support::writeFile(folder / "voice.wav", std::string(wav.begin(), wav.end()));
  EXPECT_EQ(session.diarizer.processComplete(folder / "voice.wav")->numFinalizedFrames(), 13);
  EXPECT_EQ(turnsByStart(*session.diarizer.processComplete(folder / "voice.wav")).size(), 1u);
  EXPECT_THROW(session.diarizer.processComplete(folder / "missing.wav"), platform::AudioError);

  // A model answering fewer frames than the window holds is a failure, not a short result.
  session.scripted.outputFrames = 10;
  EXPECT_THROW(session.diarizer.processComplete(second), SortformerError);

  // The predictions have the model's four slots; a timeline of another count is refused.
  EXPECT_THROW(OfflineSortformerDiarizer(OfflineSortformerConfig::offlineV2_1(),
                                         DiarizerTimelineConfig::defaults(2, 0.08f)),
               DiarizerTimelineError);
}

}  // namespace
}  // namespace rivulet
