/*
 * Runs the segmentation processor against fake models and checks both what the model is given and
 * what comes out. Audio is cut into windows that start one step apart and sent in batches after a
 * warm-up call; each window's class scores become a chunk of log-probabilities and speaker
 * weights. The audio is a ramp of distinct values, so a misplaced sample shows. Further cases
 * cover the debug log lines, the chunk handler, model calls made in parallel, and the errors for
 * empty audio or unusable output.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "Rivulet/audio/ArrayAudioSampleSource.hpp"
#include "Rivulet/diarization/offline/OfflineDiarizationError.hpp"
#include "Rivulet/diarization/offline/OfflineSegmentationProcessor.hpp"
#include "platform/ml/ModelCallThreads.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;

// A 1 s window of 100 samples at 100 Hz so windows stay small; the model records every
// window it is given and answers `frames` frames of `classes` scores from `score`.
struct RecordingModel {
  std::vector<std::vector<float>> windows;
  std::shared_ptr<testing_support::FakeModel> model;

  // The model's function captures this and appends to windows, so a recorder has to stay where it
  // was built and outlive the calls to its model. Nothing locks the list and tests read it by
  // index, so the calls must come one at a time.
  RecordingModel(std::int64_t frames, std::int64_t classes,
                 std::function<float(std::int64_t frame, std::int64_t cls)> score,
                 bool twoDimensional = false) {
    model = std::make_shared<testing_support::FakeModel>(
        platform::ModelDescription{.inputs = {{"audio", MultiArrayDataType::float32, {-1, 1, -1}}},
                                   .outputs = {{"segments", MultiArrayDataType::float32, {}}}},
        [=, this](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
          const MultiArray audio = input.featureValue("audio")->copy(MultiArrayDataType::float32);
          const auto batch = audio.shape()[0], width = audio.shape()[2];
          for (std::int64_t b = 0; b < batch; ++b)
            windows.emplace_back(audio.data<float>() + b * width, audio.data<float>() + (b + 1) * width);
          std::vector<std::int64_t> shape = {batch, frames, classes};
          // Without the batch dimension a call returns one window's worth of frames, however many
          // windows it was given.
          if (twoDimensional) shape = {frames, classes};
          MultiArray out(shape, MultiArrayDataType::float32);
          // The modulo drops the batch index, so the windows of a batch all get the same answer.
          for (std::int64_t i = 0; i < out.count(); ++i)
            out.data<float>()[i] = score((i / classes) % frames, i % classes);
          return platform::FeatureDictionary{{"segments", out}};
        });
  }
};

// A window is 100 samples and the step is that times stepRatio: 0.2 gives 20 samples, 0.5 gives
// 50.
OfflineDiarizerConfig smallWindows(double stepRatio) {
  OfflineDiarizerConfig config;
  config.segmentation.windowDurationSeconds = 1.0;
  config.segmentation.sampleRate = 100;
  config.segmentation.stepRatio = stepRatio;
  return config;
}

// Starts at 1 so that no real sample equals the zeros used as padding past the end of the audio.
std::vector<float> ramp(std::int64_t n) {
  std::vector<float> samples(n);
  for (std::int64_t i = 0; i < n; ++i) samples[i] = static_cast<float>(i + 1);
  return samples;
}

TEST(OfflineSegmentationProcessor, EveryWindowHoldsItsSamplesWhetherShiftedOrRead) {
  struct Case {
    const char* name;
    std::int64_t samples;
    double stepRatio;
    std::size_t windows;
  };
  // The window count is the sample count divided by the step, rounded up: 600 / 20 = 30, 350 / 100
  // gives 4 and 333 / 30 gives 12. A window starts as long as one sample is left for it, so the
  // last of the thirty holds 20 samples and 80 zeros. 35 windows exceed a batch of 32, which
  // brings in the carry-over from one batch to the next.
  const std::vector<Case> cases = {
      {"one sample", 1, 0.2, 1},
      {"thirty windows in one batch", 600, 0.2, 30},
      {"a second batch still shifts", 700, 0.2, 35},
      {"step equal to the window", 350, 1.0, 4},
      {"step not dividing the window", 333, 0.3, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingModel recorder(4, 7, [](auto, auto cls) { return cls == 1 ? 1.0F : 0.0F; });
    const auto audio = ramp(c.samples);
    const ArrayAudioSampleSource source(audio);
    const auto config = smallWindows(c.stepRatio);
    const auto output = OfflineSegmentationProcessor().process(source, *recorder.model, config);
    ASSERT_EQ(output.numChunks, static_cast<std::int64_t>(c.windows));
    ASSERT_EQ(recorder.windows.size(), c.windows + 1);  // the zero warm-up first
    const std::int64_t step = config.samplesPerStep();
    for (std::size_t w = 0; w < c.windows; ++w) {
      const auto& window = recorder.windows[w + 1];
      ASSERT_EQ(window.size(), 100u);
      for (std::int64_t i = 0; i < 100; ++i) {
        const std::int64_t at = static_cast<std::int64_t>(w) * step + i;
        ASSERT_EQ(window[i], at < c.samples ? audio[at] : 0.0F) << "window " << w << " sample " << i;
      }
      EXPECT_DOUBLE_EQ(output.chunkOffsets[w], static_cast<double>(w * step) / 100.0);
    }
    EXPECT_EQ(output.numFrames, 4);
    EXPECT_DOUBLE_EQ(output.frameDuration, 0.25);
    EXPECT_EQ(output.numSpeakers, 3);
  }
}

TEST(OfflineSegmentationProcessor, FramesBecomeLogProbabilitiesAndSpeakerWeights) {
  struct Case {
    const char* name;
    std::int64_t classes;
    std::vector<float> scores;  // one frame
    std::vector<float> weights;
  };
  // Each class stands for a set of speakers: class 0 for nobody, class 3 for speaker 2, class 5
  // for speakers 0 and 2. The highest score picks the class, and its speakers get weight 1 rather
  // than a probability.
  const std::vector<Case> cases = {
      {"silence", 7, {5, 0, 0, 0, 0, 0, 0}, {0, 0, 0}},
      {"speaker 2", 7, {0, 0, 0, 5, 0, 0, 0}, {0, 0, 1}},
      {"speakers 0 and 2", 7, {0, 0, 0, 0, 0, 5, 0}, {1, 0, 1}},
      {"ties go to the lower class", 7, {0, 3, 3, 0, 0, 0, 0}, {1, 0, 0}},
      {"class 7 is all three", 8, {0, 0, 0, 0, 0, 0, 0, 5}, {1, 1, 1}},
      {"classes above 7 count as the last entry", 9, {0, 0, 0, 0, 0, 0, 0, 0, 5}, {1, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingModel recorder(1, c.classes, [&](auto, auto cls) { return c.scores[cls]; });
    const ArrayAudioSampleSource source(ramp(50));
    const auto output = OfflineSegmentationProcessor().process(source, *recorder.model, smallWindows(0.5));
    ASSERT_EQ(output.numChunks, 1);
    EXPECT_EQ(output.speakerWeights[0][0], c.weights);
    double total = 0;
    // The scores are raw: a 5 among six zeros becomes about 0.96 once normalised. Exponentials
    // adding up to 1 show that the stored values were normalised within the frame.
    for (const float lp : output.logProbs[0][0]) total += std::exp(lp);
    EXPECT_NEAR(total, 1.0, 1e-5);
  }
}

TEST(OfflineSegmentationProcessor, DebugLinesDescribeTheFramesOfARun) {
  struct Case {
    const char* name;
    std::int64_t samples;                    // 50 per window at a 0.5 step
    std::vector<std::vector<float>> frames;  // class probabilities, the model answers their logarithms
    std::vector<std::string> lines;          // every line but the timings, in order
  };
  // The first case gives two identical chunks of four 0.25 s frames. Three frames per chunk are
  // speech, so 6 of 8, or 1.5 s. Their winners 0.955, 0.795 and 0.6 average 0.783, and two of them
  // reach 0.7, which makes 4 over both chunks. The empty class averages (0.94 + 0.04 + 0.2 + 0.3)
  // / 4 = 0.370 over all frames but (0.04 + 0.2 + 0.3) / 3 = 0.180 over speech frames. Speaker 0
  // is counted twice because classes 1 and 5 both include it.
  const std::vector<Case> cases = {
      {"two chunks of silence, one speaker, an overlap and a weak speaker",
       100,
       {{0.94F, 0.01F, 0.01F, 0.01F, 0.01F, 0.01F, 0.01F},
        {0.04F, 0.955F, 0.001F, 0.001F, 0.001F, 0.001F, 0.001F},
        {0.2F, 0.001F, 0.001F, 0.001F, 0.001F, 0.795F, 0.001F},
        {0.3F, 0.05F, 0.6F, 0.0125F, 0.0125F, 0.0125F, 0.0125F}},
       {"Offline segmentation: chunkSize=100, stepSize=50, totalSamples=100",
        "Chunk 0 speaker frame counts: [2, 1, 1]",
        "Segmentation histogram: speechFrames=6 totalFrames=8 speechRatio=0.750 avgNonSpeechProb=0.370",
        "Segmentation mask speech frames = 6 / 8 (ratio=0.750, speechSeconds≈1.5s)",
        "Winning speaker probability stats: count=6, avg=0.783, min=0.600, max=0.955",
        "Winning probability distribution ≥0.500:6, ≥0.700:4, ≥0.800:2, ≥0.900:2, ≥0.950:2, ≥0.980:0, "
        "≥0.990:0, ≥0.995:0, ≥0.999:0",
        "Empty-class probability on speech frames: avg=0.180"}},
      // Class 8 speaks for all three speakers with class 7's probability, but is no winner.
      {"a ninth class",
       50,
       {{0.55F, 0.05625F, 0.05625F, 0.05625F, 0.05625F, 0.05625F, 0.05625F, 0.05625F, 0.05625F},
        {0.1F, 0.05F, 0.05F, 0.025F, 0.025F, 0.025F, 0.025F, 0.1F, 0.6F}},
       {"Offline segmentation: chunkSize=100, stepSize=50, totalSamples=50",
        "Segmentation model returned 9 classes but only 8 powerset entries available",
        "Chunk 0 speaker frame counts: [1, 1, 1]",
        "Segmentation histogram: speechFrames=0 totalFrames=1 speechRatio=0.000 avgNonSpeechProb=0.650",
        "Segmentation mask speech frames = 1 / 2 (ratio=0.500, speechSeconds≈0.5s)",
        "Winning speaker probability stats: count=1, avg=0.100, min=0.100, max=0.100",
        "Winning probability distribution ≥0.500:0, ≥0.700:0, ≥0.800:0, ≥0.900:0, ≥0.950:0, ≥0.980:0, "
        "≥0.990:0, ≥0.995:0, ≥0.999:0",
        "Empty-class probability on speech frames: avg=0.100"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto frameCount = static_cast<std::int64_t>(c.frames.size());
    const auto classCount = static_cast<std::int64_t>(c.frames[0].size());
    // Each row of probabilities adds up to 1, so normalising the logarithms gives the same values
    // back and the expected averages can be worked out by hand.
    RecordingModel recorder(frameCount, classCount,
                            [&](auto frame, auto cls) { return std::log(c.frames[frame][cls]); });
    const ArrayAudioSampleSource source(ramp(c.samples));
    testing_support::LogCapture capture;
    OfflineSegmentationProcessor().process(source, *recorder.model, smallWindows(0.5));
    auto lines = capture.messages("OfflineSegmentation");
    ASSERT_FALSE(lines.empty());
    // The timings line comes last and holds measured values that change from run to run, so only
    // its start is compared before it is removed. The space after the number keeps windows=2 from
    // matching windows=20.
    EXPECT_EQ(lines.back().rfind("Segmentation timings: windows=" + std::to_string(c.samples / 50) + " ", 0),
              0U)
        << lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, c.lines);
  }
}

TEST(OfflineSegmentationProcessor, AStoppedHandlerIsNotCalledAgainButEveryChunkIsKept) {
  RecordingModel recorder(2, 7, [](auto, auto) { return 0.0F; });
  const ArrayAudioSampleSource source(ramp(600));
  int calls = 0;
  // All 30 windows fit in one batch, so the stop has to take effect between chunks of the same
  // batch. It silences the handler only; the output still gets every chunk.
  const auto output = OfflineSegmentationProcessor().process(source, *recorder.model, smallWindows(0.2),
                                                             [&](const SegmentationChunk& chunk) {
                                                               EXPECT_EQ(chunk.chunkIndex, calls);
                                                               ++calls;
                                                               return SegmentationChunkContinuation::stop;
                                                             });
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(output.numChunks, 30);
}

TEST(OfflineSegmentationProcessor, TwoDimensionalOutputGivesOneChunkPerBatch) {
  RecordingModel recorder(
      3, 7, [](auto, auto) { return 0.0F; }, true);
  const ArrayAudioSampleSource source(ramp(700));  // 35 windows: two batches
  const auto output = OfflineSegmentationProcessor().process(source, *recorder.model, smallWindows(0.2));
  // With no batch dimension, a call's answer counts as one chunk, placed at the batch's first
  // window: window 32 starts at sample 32 * 20 = 640, or 6.4 s.
  EXPECT_EQ(output.numChunks, 2);
  EXPECT_EQ(output.chunkOffsets, (std::vector<double>{0.0, 6.4}));
}

TEST(OfflineSegmentationProcessor, CallsSideBySideGiveTheChunksOfOneCallPerBatch) {
  // Each frame's scores come from its window's samples, so a window answered in the wrong
  // place or order shows in the chunks.
  struct Call {
    std::int64_t windows;
    int threadLimit;
  };
  // The model can run on several threads at once, so the mutex guards the list of calls. The test
  // itself reads the list without the lock, after process() has returned.
  std::mutex mutex;
  std::vector<Call> calls;
  const auto model = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{.inputs = {{"audio", MultiArrayDataType::float32, {-1, 1, -1}}},
                                 .outputs = {{"segments", MultiArrayDataType::float32, {}}}},
      [&](const platform::FeatureProvider& input, testing_support::FakeModelState*) {
        const MultiArray audio = input.featureValue("audio")->copy(MultiArrayDataType::float32);
        const std::int64_t batch = audio.shape()[0], width = audio.shape()[2];
        {
          const std::lock_guard lock(mutex);
          calls.push_back({batch, platform::ModelCallThreadLimit::current()});
        }
        MultiArray out({batch, 4, 7}, MultiArrayDataType::float32);
        for (std::int64_t i = 0; i < out.count(); ++i) {
          // A window has 4 * 7 = 28 scores, and frame f reads sample 25 * f of it. Window 2 starts
          // at sample 40, so its frame 1 reads sample 65, which holds 66 in the ramp, and class 2
          // scores 66 / 3 = 22.
          const std::int64_t b = i / 28, frame = (i / 7) % 4, cls = i % 7;
          out.data<float>()[i] = audio.data<float>()[b * width + frame * 25] / static_cast<float>(cls + 1);
        }
        return platform::FeatureDictionary{{"segments", out}};
      });
  const ArrayAudioSampleSource source(ramp(700));  // 35 windows: batches of 32 and 3
  const auto config = smallWindows(0.2);
  const auto expected = OfflineSegmentationProcessor().process(source, *model, config);
  ASSERT_EQ(expected.numChunks, 35);
  struct Case {
    int callsAtOnce;
    std::vector<std::int64_t> windowsPerCall;  // after the warm-up, in any order
    int threadLimit;
  };
  // One call at a time sends whole batches and sees a thread limit of 0. Side by side, the batch
  // of 32 becomes eight calls of 4, the 3 left over stay together, and each call sees a limit of
  // 1. Allowing 2 or 3 at once gives the same split.
  const std::vector<Case> cases = {
      {1, {3, 32}, 0},
      {2, {3, 4, 4, 4, 4, 4, 4, 4, 4}, 1},
      {3, {3, 4, 4, 4, 4, 4, 4, 4, 4}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.callsAtOnce);
    calls.clear();
    const OfflineSegmentationProcessor processor([&] { return c.callsAtOnce; });
    const auto output = processor.process(source, *model, config);
    EXPECT_EQ(output.chunkOffsets, expected.chunkOffsets);
    EXPECT_EQ(output.logProbs, expected.logProbs);
    EXPECT_EQ(output.speakerWeights, expected.speakerWeights);
    ASSERT_EQ(calls.size(), c.windowsPerCall.size() + 1);
    std::vector<std::int64_t> windows;
    // Index 0 is the warm-up. The other calls may arrive in any order, so their sizes are sorted
    // before the comparison.
    for (std::size_t i = 1; i < calls.size(); ++i) {
      windows.push_back(calls[i].windows);
      EXPECT_EQ(calls[i].threadLimit, c.threadLimit);
    }
    std::sort(windows.begin(), windows.end());
    EXPECT_EQ(windows, c.windowsPerCall);
  }
}

TEST(OfflineSegmentationProcessor, RefusesEmptyAudioAndUnusableOutputs) {
  using Kind = OfflineDiarizationError::Kind;
  // A working model for the empty-audio case, so that the error there comes from the audio and not
  // from the output.
  RecordingModel good(2, 7, [](auto, auto) { return 0.0F; });
  const auto noArray = std::make_shared<testing_support::FakeModel>(
      platform::ModelDescription{}, [](const auto&, auto*) { return platform::FeatureDictionary{}; });
  const auto wrongRank =
      std::make_shared<testing_support::FakeModel>(platform::ModelDescription{}, [](const auto&, auto*) {
        return platform::FeatureDictionary{{"segments", MultiArray({2}, MultiArrayDataType::float32)}};
      });
  struct Case {
    const char* name;
    std::int64_t samples;
    platform::Model* model;
    Kind kind;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty audio", 0, good.model.get(), Kind::noSpeechDetected, "No speech detected in audio"},
      {"no array output", 10, noArray.get(), Kind::processingFailed,
       "Processing failed: Segmentation model missing expected multiarray output. Available: []"},
      {"rank 1 output", 10, wrongRank.get(), Kind::processingFailed,
       "Processing failed: Unexpected segmentation output shape [2]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ArrayAudioSampleSource source(ramp(c.samples));
    try {
      OfflineSegmentationProcessor().process(source, *c.model, smallWindows(0.2));
      // Reached only when process() returns normally; an exception of another type is not caught
      // here and fails the test through the framework.
      ADD_FAILURE() << "no error";
    } catch (const OfflineDiarizationError& error) {
      EXPECT_EQ(error.kind(), c.kind);
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace rivulet
