/*
 * Checks how VadManager turns audio into model calls and results, with a scripted model in place
 * of a real one. scriptedVadModel takes the probabilities to answer with and hands back the model
 * plus a log of its calls, so a test can compare what went in with the VadResult that came out.
 * processAudioSamples splits audio into windows of 4096 samples and carries context and recurrent
 * state from one to the next, while processChunk handles a single window. The later tests cover a
 * null model, the lookup of outputs by name and incomplete outputs.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "Rivulet/vad/VadError.hpp"
#include "Rivulet/vad/VadManager.hpp"
#include "tests/Rivulet/support/ScriptedVadModel.hpp"

namespace rivulet {
namespace {

using testing::scriptedVadModel;

// Starts at 0.0001 and rises by 0.0001 per sample, so no sample is zero and neighbours differ: a
// window shifted by one sample, or zeros where a real sample belongs, fails the comparisons.
std::vector<float> ramp(std::size_t count) {
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) samples[i] = static_cast<float>(i + 1) / 10000.0f;
  return samples;
}

TEST(VadManagerTest, ChunksCarryContextAndStateAndTheLastChunkRepeatsItsFinalSample) {
  auto vad = scriptedVadModel({0.2f, 0.9f});
  VadManager manager(VadConfig::defaults(), vad.model);
  // One sample more than a window, which forces a second chunk that holds a single real sample and
  // has to be filled up.
  const std::vector<float> samples = ramp(4097);

  const std::vector<VadResult> results = manager.processAudioSamples(samples);

  ASSERT_EQ(results.size(), 2u);
  ASSERT_EQ(vad.calls->size(), 2u);
  const testing::VadCall& first = (*vad.calls)[0];
  const testing::VadCall& second = (*vad.calls)[1];
  // The first chunk starts a stream: zero context and state, then its own samples.
  EXPECT_EQ(std::vector<float>(first.audio.begin(), first.audio.begin() + 64), std::vector<float>(64, 0.0f));
  EXPECT_EQ(std::vector<float>(first.audio.begin() + 64, first.audio.end()),
            std::vector<float>(samples.begin(), samples.begin() + 4096));
  EXPECT_EQ(first.hidden, std::vector<float>(128, 0.0f));
  // The second: the first chunk's last 64 samples, then its one sample repeated; the state the
  // first call returned.
  EXPECT_EQ(std::vector<float>(second.audio.begin(), second.audio.begin() + 64),
            std::vector<float>(samples.begin() + 4032, samples.begin() + 4096));
  EXPECT_EQ(std::vector<float>(second.audio.begin() + 64, second.audio.end()),
            std::vector<float>(4096, samples[4096]));
  // The scripted hidden state holds 1 after the first call and 2 after the second, so a state that
  // was reset or taken from the wrong call shows up as a different number.
  EXPECT_EQ(second.hidden, std::vector<float>(128, 1.0f));
  EXPECT_EQ(second.cell, std::vector<float>(128, samples[0]));
  EXPECT_FLOAT_EQ(results[0].probability, 0.2f);
  EXPECT_FALSE(results[0].isVoiceActive);
  EXPECT_TRUE(results[1].isVoiceActive);
  // The context for a following chunk is taken after padding: this chunk is one sample repeated
  // 4096 times, so its last 64 values are copies of samples[4096].
  EXPECT_EQ(results[1].outputState.context, std::vector<float>(64, samples[4096]));
  EXPECT_EQ(results[1].outputState.hiddenState, std::vector<float>(128, 2.0f));
}

// Empty audio makes no chunk here, unlike processChunk, which fills an empty chunk with zeros and
// still calls the model.
TEST(VadManagerTest, EmptyAudioGivesNoResultAndNoModelCall) {
  auto vad = scriptedVadModel({0.5f});
  VadManager manager(VadConfig::defaults(), vad.model);
  EXPECT_TRUE(manager.processAudioSamples({}).empty());
  EXPECT_EQ(vad.model->predictionCount(), 0);
}

TEST(VadManagerTest, SingleChunksAreCutOrExtendedToOneWindow) {
  struct Case {
    const char* what;
    std::size_t length;
    std::vector<float> expectedTail;  // the last 64 samples the model sees, also the next context
  };
  const std::vector<float> samples = ramp(5000);
  const std::vector<Case> cases = {
      {"longer: the first 4096 samples", 5000,
       std::vector<float>(samples.begin() + 4032, samples.begin() + 4096)},
      {"shorter: the last sample repeated", 100, std::vector<float>(64, samples[99])},
      {"empty: zeros", 0, std::vector<float>(64, 0.0f)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto vad = scriptedVadModel({0.5f});
    VadManager manager(VadConfig::defaults(), vad.model);
    // The span covers the first c.length samples of the shared ramp. With length 0 there is no
    // last sample to repeat, hence the zeros.
    const VadResult result = manager.processChunk(std::span<const float>(samples.data(), c.length));
    ASSERT_EQ(vad.calls->size(), 1u);
    EXPECT_EQ(std::vector<float>(vad.calls->front().audio.end() - 64, vad.calls->front().audio.end()),
              c.expectedTail);
    // The next context must equal what the model saw, not the raw input: the last 64 of 100 ramp
    // samples would all differ, whereas the padded window ends in 64 copies of samples[99].
    EXPECT_EQ(result.outputState.context, c.expectedTail);
  }
}

// The comparison is inclusive: 0.85 against 0.85 is voice, 0.8499 is not. The third case lowers
// the threshold to 0.3 and expects voice at 0.31, which a fixed 0.85 would miss.
TEST(VadManagerTest, VoiceStartsAtTheThresholdItself) {
  struct Case {
    float threshold;
    float probability;
    bool voice;
  };
  for (const Case c : {Case{0.85f, 0.85f, true}, Case{0.85f, 0.8499f, false}, Case{0.3f, 0.31f, true}}) {
    VadManager manager(VadConfig{c.threshold}, scriptedVadModel({c.probability}).model);
    EXPECT_EQ(manager.processChunk(std::vector<float>(4096, 0.1f)).isVoiceActive, c.voice) << c.probability;
  }
}

TEST(VadManagerTest, WithoutAModelEveryChunkIsRefused) {
  // A null model is accepted at construction and refused only when audio is processed, so
  // isAvailable() is how a caller finds out beforehand.
  VadManager manager(VadConfig::defaults(), std::shared_ptr<platform::Model>());
  EXPECT_FALSE(manager.isAvailable());
  try {
    manager.processAudioSamples(std::vector<float>(10, 0.0f));
    // FAIL() leaves the test by returning, not by throwing, so the handler below cannot swallow
    // it.
    FAIL() << "processed without a model";
  } catch (const VadError& error) {
    EXPECT_EQ(error.kind(), VadError::Kind::notInitialized);
    EXPECT_STREQ(error.what(), "VAD system not initialized");
  }
}

TEST(VadManagerTest, OutputsAreFoundByExactNameFirstThenByNameInAnyCase) {
  struct Case {
    const char* what;
    std::vector<std::string> names;
  };
  const std::vector<Case> cases = {
      {"prefixed and upper-case", {"Model_VAD_OUTPUT_0", "NEW_HIDDEN_STATE:0", "x_new_cell_state"}},
      {"exact names", {"vad_output", "new_hidden_state", "new_cell_state"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VadManager manager(VadConfig::defaults(), scriptedVadModel({0.7f}, c.names).model);
    // The three outputs carry different values (0.7, 1.0 and 0.25), so a lookup that mixes up two
    // of them is noticed.
    const VadResult result = manager.processChunk(std::vector<float>(4096, 0.25f));
    EXPECT_FLOAT_EQ(result.probability, 0.7f);
    EXPECT_EQ(result.outputState.hiddenState, std::vector<float>(128, 1.0f));
    EXPECT_EQ(result.outputState.cellState, std::vector<float>(128, 0.25f));
  }
}

TEST(VadManagerTest, AnExactNameWinsOverANameThatOnlyContainsIt) {
  auto vad = scriptedVadModel({0.6f});
  // The model's own output under the exact name, a decoy that sorts first and contains it.
  auto decorated = std::make_shared<testing_support::FakeModel>(
      vad.model->modelDescription(), [inner = vad.model](const platform::FeatureProvider& input, auto*) {
        // Runs the wrapped model first and adds the decoy to its answer. The captured pointer
        // keeps that model alive for as long as the wrapper exists.
        platform::FeatureDictionary output = inner->prediction(input).dictionary();
        platform::MultiArray decoy({1, 1}, platform::MultiArrayDataType::float32);
        decoy.setValue(0, 0.01);
        output["a_vad_output"] = decoy;
        return output;
      });
  VadManager manager(VadConfig::defaults(), decorated);
  // A result of 0.01 would mean that the containing name was taken before the exact one was tried.
  EXPECT_FLOAT_EQ(manager.processChunk(std::vector<float>(4096, 0.0f)).probability, 0.6f);
}

TEST(VadManagerTest, AMissingOrShortOutputIsAProcessingFailure) {
  struct Case {
    const char* what;
    std::shared_ptr<platform::Model> model;
    std::string message;
  };
  auto shortState = std::make_shared<testing_support::FakeModel>(
      scriptedVadModel({0.5f}).model->modelDescription(), [](const platform::FeatureProvider&, auto*) {
        // Probability and cell state have their full sizes, which leaves the 16-value hidden state
        // as the one cause of the failure.
        platform::FeatureDictionary output;
        output["vad_output"] = platform::MultiArray({1, 1}, platform::MultiArrayDataType::float32);
        output["new_hidden_state"] = platform::MultiArray({1, 16}, platform::MultiArrayDataType::float32);
        output["new_cell_state"] = platform::MultiArray({1, 128}, platform::MultiArrayDataType::float32);
        return output;
      });
  const std::vector<Case> cases = {
      {"no probability", scriptedVadModel({0.5f}, {"", "new_hidden_state", "new_cell_state"}).model,
       "Model processing failed: Model processing failed: No VAD output"},
      {"no hidden state", scriptedVadModel({0.5f}, {"vad_output", "", "new_cell_state"}).model,
       "Model processing failed: Model processing failed: No new hidden state output"},
      {"no cell state", scriptedVadModel({0.5f}, {"vad_output", "new_hidden_state", ""}).model,
       "Model processing failed: Model processing failed: No new cell state output"},
      {"a hidden state of 16 values", shortState,
       "Model processing failed: Model processing failed: The new hidden state holds 16 values, expected "
       "128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VadManager manager(VadConfig::defaults(), c.model);
    try {
      // 9000 samples span three windows (2 × 4096 = 8192, the rest padded). The failure must end
      // the whole call as an exception instead of returning results for part of the audio.
      manager.processAudioSamples(std::vector<float>(9000, 0.0f));
      FAIL() << "no failure";
    } catch (const VadError& error) {
      EXPECT_EQ(error.kind(), VadError::Kind::modelProcessingFailed);
      // The whole text is compared, repeated prefix included, so a change in how the error is
      // wrapped shows up here.
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace rivulet
