/*
 * Follows token ids and a reference mel through the StyleTTS2Synthesizer's chain of models and
 * checks what each scripted stage received and what came out. The fixture loads the models on
 * first use, so a test replaces a stage's answer before its first run. The recorded inputs then
 * show the padding to a bucket, the cut back to the real tokens, the alignment to frames and the
 * seeded noise. Other tests make one stage misbehave and expect an error that names it.
 */
#include <gtest/gtest.h>

#include <numeric>
#include <stdexcept>

#include "Rivulet/models/ModelNamesSynthesis.hpp"
#include "Rivulet/tts/common/StyleTTS2Error.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2ModelStore.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2MultiArray.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2NoiseSource.hpp"
#include "Rivulet/tts/styletts2/StyleTTS2Synthesizer.hpp"
#include "tests/Rivulet/tts/styletts2/support/ScriptedStyleTTS2.hpp"
#include "tests/support/LogCapture.hpp"

namespace rivulet {
namespace {

using testing::ScriptedStyleTTS2;
namespace Names = ModelNames::StyleTTS2;

// Reads in logical order whatever the strides, so the expected vectors below can be written row by
// row.
std::vector<float> values(const platform::MultiArray& array) {
  return StyleTTS2MultiArray::extractFloats(array);
}

class StyleTTS2SynthesizerTest : public ::testing::Test {
 protected:
  // Loads the scripted set (after the test has changed its stages) and synthesizes.
  std::vector<float> run(int tokens, std::uint64_t seed = 7) {
    std::vector<std::int32_t> ids(tokens);
    // Ids start at 1, which keeps them apart from the 0 used as padding.
    std::iota(ids.begin(), ids.end(), 1);
    return synthesizer().synthesize(ids, std::vector<float>(80 * 4, 0.0f), 4, 0.3f, 0.7f, seed);
  }

  // Loads the scripted set once and keeps the synthesizer for the rest of the test. Changes to a
  // stage belong before the first call.
  StyleTTS2Synthesizer& synthesizer() {
    if (!synthesizer_) {
      store_ =
          std::make_shared<StyleTTS2ModelStore>(models.root(), platform::ComputeUnits::all, models.loader());
      store_->loadIfNeeded();
      synthesizer_ = std::make_unique<StyleTTS2Synthesizer>(store_);
    }
    return *synthesizer_;
  }

  // Hands back the error of a run so that its kind and text can both be checked. If nothing is
  // thrown, the failure is recorded and a placeholder returned.
  StyleTTS2Error failureOf(int tokens) {
    try {
      run(tokens);
    } catch (const StyleTTS2Error& error) {
      return error;
    }
    ADD_FAILURE() << "no error";
    return StyleTTS2Error::notInitialized();
  }

  ScriptedStyleTTS2 models;
  std::shared_ptr<StyleTTS2ModelStore> store_;
  std::unique_ptr<StyleTTS2Synthesizer> synthesizer_;
};

TEST_F(StyleTTS2SynthesizerTest, TokenCountChoosesTheBertAndSamplerAxis) {
  struct Row {
    int tokens;
    int axis;
    std::string bertFile, samplerFile;
  };
  const Row rows[] = {
      {3, 57, std::string(Names::bertFile), std::string(Names::fusedDiffusionSamplerFile)},
      {57, 57, std::string(Names::bertFile), std::string(Names::fusedDiffusionSamplerFile)},
      {58, 64, std::string(Names::bertT64File), std::string(Names::fusedDiffusionSamplerT64File)},
      {65, 128, std::string(Names::bertT128File), std::string(Names::fusedDiffusionSamplerT128File)},
      {256, 256, std::string(Names::bertT256File), std::string(Names::fusedDiffusionSamplerT256File)},
  };
  for (const auto& row : rows) {
    // The first two rows use the same base file, so each row looks for one more call than before
    // and not for exactly one.
    const auto before = models.callsOf(row.bertFile).size();
    run(row.tokens);
    const auto bertCalls = models.callsOf(row.bertFile);
    ASSERT_EQ(bertCalls.size(), before + 1) << row.tokens;
    // The ids are padded to the axis of the chosen model: 58 tokens fill a row of 64.
    EXPECT_EQ(bertCalls.back().inputs.at("input_ids").shape(), (std::vector<std::int64_t>{1, row.axis}));
    // The sampler sees the rows of the real ids only, whatever the axis.
    EXPECT_EQ(models.callsOf(row.samplerFile).back().inputs.at("embedding").shape(),
              (std::vector<std::int64_t>{1, row.tokens, 3}));
  }
}

TEST_F(StyleTTS2SynthesizerTest, MoreThanTheLargestBucketFailsBeforeAnyStageRuns) {
  // Loading happens here, outside failureOf, so that an error while loading cannot be taken for
  // the one expected.
  synthesizer();
  const auto error = failureOf(257);
  EXPECT_EQ(error.kind(), StyleTTS2Error::Kind::noBucketAvailable);
  EXPECT_STREQ(error.what(), "No StyleTTS2 token-axis bucket fits 257 tokens (max bucket = 256).");
  // The reference encoder and text encoder have no buckets of their own, yet they must not run
  // either: the count is checked first.
  EXPECT_TRUE(models.calls().empty());
}

TEST_F(StyleTTS2SynthesizerTest, BertSeesPaddedIdsAndTheLaterStagesOnlyTheRealTokens) {
  // One, two and three frames for the three tokens, 6 in all; the unequal lengths make a mistake
  // in the alignment visible.
  models.durations = {1, 2, 3};
  testing_support::LogCapture log;
  const auto wave = run(3);

  const auto bert = models.callsOf(std::string(Names::bertFile)).front().inputs;
  std::vector<float> ids(57, 0.0f), mask(57, 0.0f);
  // The mask is 1 for the real ids and 0 for the padding, so a model can tell padding from a
  // token.
  ids[0] = 1, ids[1] = 2, ids[2] = 3;
  mask[0] = mask[1] = mask[2] = 1;
  EXPECT_EQ(values(bert.at("input_ids")), ids);
  EXPECT_EQ(values(bert.at("attention_mask")), mask);

  // d_en [1, 4, 57] cut to its first three columns per row.
  const auto duration = models.callsOf(std::string(Names::durationPredictorFile)).front().inputs;
  // The scripted d_en holds 100 * row + column, so each number tells where it came from. Taking
  // the first 12 values in a row instead of cutting each row would give 0 to 11.
  EXPECT_EQ(values(duration.at("d_en")),
            (std::vector<float>{0, 1, 2, 100, 101, 102, 200, 201, 202, 300, 301, 302}));
  EXPECT_EQ(duration.at("text_mask").shape(), (std::vector<std::int64_t>{1, 3}));

  // d [3 tokens, 3 channels] becomes en [3, 6 frames] through the alignment, then shifts a frame.
  const auto source = models.callsOf(std::string(Names::fusedF0nHarSourceFile)).front().inputs;
  // The scripted d holds 10 * token + channel. Channel 0 is spread over the frames as 0, 10, 10,
  // 20, 20, 20; shifted one frame later with the first repeated, it reads 0, 0, 10, 10, 20, 20.
  EXPECT_EQ(values(source.at("en")),
            (std::vector<float>{0, 0, 10, 10, 20, 20, 1, 1, 11, 11, 21, 21, 2, 2, 12, 12, 22, 22}));
  const auto upsample = models.callsOf(std::string(Names::decoderUpsampleFile)).front().inputs;
  // Two columns of x_pre and 300 source samples belong to a frame: 6 frames make 12 and 1800.
  EXPECT_EQ(upsample.at("x_pre").shape(), (std::vector<std::int64_t>{1, 512, 12}));
  EXPECT_EQ(upsample.at("har_source").shape(), (std::vector<std::int64_t>{1, 1, 1800}));
  EXPECT_EQ(wave.size(), 6u * 300 - 50);
  const auto lines = log.messages("StyleTTS2Synthesizer");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "StyleTTS2 alignment: 3 tokens → 6 frames"), lines.end());
}

// The sampler's transformer averages over every row it is given, without a mask; given
// BERT's padded rows, the style would depend on the bucket. A BERT that keeps the padding
// out of the real rows (as the real one does through its mask) and puts other values in the
// padded ones, and a sampler that answers the mean of its rows: the style that reaches the
// duration predictor is the one of the bare ids.
TEST_F(StyleTTS2SynthesizerTest, PaddedAndBareIdsGiveTheSamplerTheSameStyle) {
  using platform::FeatureDictionary;
  using platform::FeatureProvider;
  using platform::MultiArray;
  const auto f32 = platform::MultiArrayDataType::float32;
  auto& bert = models.stages[std::string(Names::bertFile)];
  // A copy of the original answer, captured by value. Calling bert.answer inside the new function
  // would call that function itself without end.
  const auto padded = bert.answer;
  bert.answer = [padded](const FeatureProvider& input) {
    FeatureDictionary outputs = padded(input);
    const MultiArray ids = *input.featureValue("input_ids");
    const MultiArray mask = *input.featureValue("attention_mask");
    MultiArray rows({1, ids.shape()[1], 3}, f32);
    // Real rows hold 1, 2 and 3 times their id, and padded rows hold 99, so a padded row that
    // leaks into the sampler shifts the mean clearly.
    for (std::int64_t t = 0; t < ids.shape()[1]; ++t)
      for (std::int64_t c = 0; c < 3; ++c)
        rows.setValue({0, t, c}, mask.value({0, t}) > 0 ? (c + 1) * ids.value({0, t}) : 99.0);
    // The original answer already holds bert_dur, and a plain insert would keep that entry. d_en
    // stays as the original gave it.
    outputs.insert_or_assign("bert_dur", rows);
    return outputs;
  };
  models.stages[std::string(Names::fusedDiffusionSamplerFile)].answer = [f32](const FeatureProvider& input) {
    const std::vector<float> rows = values(*input.featureValue("embedding"));
    MultiArray style({1, 256}, f32);
    // With the 54 padded rows included, the mean would be (36 + 54 * 3 * 99) / 171 = 94 and not 36
    // / 9 = 4.
    style.fill(std::accumulate(rows.begin(), rows.end(), 0.0) / static_cast<double>(rows.size()));
    return FeatureDictionary{{"s_pred", style}};
  };
  run(3);  // ids 1, 2, 3 on the 57-token axis

  const auto sampler = models.callsOf(std::string(Names::fusedDiffusionSamplerFile)).front().inputs;
  EXPECT_EQ(values(sampler.at("embedding")), (std::vector<float>{1, 2, 3, 2, 4, 6, 3, 6, 9}));
  // Their mean is 4; blended with the reference style (-1) as 0.7 and 0.3.
  const auto duration = models.callsOf(std::string(Names::durationPredictorFile)).front().inputs;
  for (const float value : values(duration.at("s"))) EXPECT_FLOAT_EQ(value, 0.7f * 4.0f - 0.3f);
}

TEST_F(StyleTTS2SynthesizerTest, TheLastFiftySamplesAreCut) {
  struct Row {
    int produced;
    std::size_t kept;
  };
  // Fewer samples than the cut, or just as many, must give an empty result and not a negative
  // length: 50 leaves 0 and 51 leaves 1.
  for (const auto& row : {Row{0, 0}, Row{50, 0}, Row{51, 1}, Row{1000, 950}}) {
    // Changed between runs of models that are already loaded; the scripted waveform takes the new
    // length at its next run.
    models.waveformSamples = row.produced;
    const auto wave = run(2);
    ASSERT_EQ(wave.size(), row.kept) << row.produced;
    if (row.kept > 0) {
      // The scripted waveform counts up from 0, so its last kept value tells which end was cut:
      // 950 kept samples end in 949.
      EXPECT_EQ(wave.back(), static_cast<float>(row.kept - 1));  // the head is kept
    }
  }
}

TEST_F(StyleTTS2SynthesizerTest, TheSeedFixesTheSamplersNoise) {
  run(4, 99);
  run(4, 99);
  // Seed 0 stands for the default seed, so this run and the next must draw the same noise.
  run(4, 0);
  run(4, StyleTTS2NoiseSource::defaultSeed);
  const auto calls = models.callsOf(std::string(Names::fusedDiffusionSamplerFile));
  ASSERT_EQ(calls.size(), 4u);
  for (const auto* name : {"noise_init", "noises_aux"}) {
    EXPECT_EQ(values(calls[0].inputs.at(name)), values(calls[1].inputs.at(name)));
    EXPECT_EQ(values(calls[2].inputs.at(name)), values(calls[3].inputs.at(name)));
    EXPECT_NE(values(calls[0].inputs.at(name)), values(calls[2].inputs.at(name)));
  }
  // One source supplies both arrays, noise_init first with 256 values and noises_aux next with
  // 1024. The two checks below draw from it in turn, so their order matters.
  StyleTTS2NoiseSource source(99);
  EXPECT_EQ(values(calls[0].inputs.at("noise_init")), source.nextGaussianArray(256));
  EXPECT_EQ(values(calls[0].inputs.at("noises_aux")), source.nextGaussianArray(1024));
}

TEST_F(StyleTTS2SynthesizerTest, AStageThatMisbehavesIsNamedInTheError) {
  using platform::FeatureDictionary;
  using platform::MultiArray;
  // Each row damages one stage through change() and gives the full message expected, including the
  // name under which the stage is reported.
  struct Row {
    std::string file;
    std::function<void(ScriptedStyleTTS2::Stage&)> change;
    std::string message;
  };
  const Row rows[] = {
      {std::string(Names::bertFile),
       [](auto& stage) {
         // The count is taken from the outputs the model declares; its answer itself is left
         // unchanged.
         stage.description.outputs.push_back({"extra", platform::MultiArrayDataType::float32, {}});
       },
       "StyleTTS2 bert inference failed: expected 2 outputs, got 3"},
      {std::string(Names::bertFile),
       [](auto& stage) {
         // The number of channels is free, shown as C in the message, but the last axis must match
         // the 57 ids that went in.
         stage.answer = [](const platform::FeatureProvider&) {
           return FeatureDictionary{
               {"bert_dur", MultiArray({1, 57, 3}, platform::MultiArrayDataType::float32)},
               {"d_en", MultiArray({1, 4, 56}, platform::MultiArrayDataType::float32)}};
         };
       },
       "StyleTTS2 bert.d_en tensor shape mismatch: expected [1, C, 57], got [1, 4, 56]"},
      {std::string(Names::decoderPreFile),
       [](auto& stage) {
         // The body only throws, so the return type has to be written out; it would otherwise be
         // deduced as void.
         stage.answer = [](const platform::FeatureProvider&) -> FeatureDictionary {
           throw std::runtime_error("the decoder broke");
         };
       },
       "StyleTTS2 decoder_pre inference failed: the decoder broke"},
      {std::string(Names::refEncoderFile),
       [](auto& stage) {
         stage.answer = [](const platform::FeatureProvider&) { return FeatureDictionary{}; };
       },
       "StyleTTS2 ref_encoder inference failed: no output value"},
      {std::string(Names::fusedF0nHarSourceFile),
       [](auto& stage) {
         stage.answer = [](const platform::FeatureProvider&) {
           return FeatureDictionary{{"f0", MultiArray({1, 2}, platform::MultiArrayDataType::float32)}};
         };
       },
       "StyleTTS2 fused_f0n_har_source inference failed: missing output value(s)"},
      {std::string(Names::textEncoderFile),
       [](auto& stage) {
         // The width is worked out from the number of values divided by the number of tokens; 5
         // values cannot be shared between 2 tokens.
         stage.answer = [](const platform::FeatureProvider&) {
           return FeatureDictionary{{"t_en", MultiArray({1, 5}, platform::MultiArrayDataType::float32)}};
         };
       },
       "StyleTTS2 text_encoder tensor shape mismatch: expected a multiple of 2 values, got 5 values"},
      {std::string(Names::decoderPreFile),
       [](auto& stage) {
         // Two tokens give two frames here, and 512 channels with two columns a frame need 512 * 4
         // = 2048 values; 256 * 4 is 1024.
         stage.answer = [](const platform::FeatureProvider&) {
           return FeatureDictionary{
               {"x_pre", MultiArray({1, 256, 4}, platform::MultiArrayDataType::float32)}};
         };
       },
       "StyleTTS2 decoder_pre tensor shape mismatch: expected 2048 values, got 1024 values"},
  };
  for (const auto& row : rows) {
    // A new set for each row, so the damage done to one stage does not carry over to the next row.
    ScriptedStyleTTS2 scripted;
    row.change(scripted.stages.at(row.file));
    auto store = std::make_shared<StyleTTS2ModelStore>(scripted.root(), platform::ComputeUnits::all,
                                                       scripted.loader());
    // Loading stays outside the try block: these are faults of running a stage, and a load that
    // failed should not be matched against the message.
    store->loadIfNeeded();
    try {
      StyleTTS2Synthesizer(store).synthesize({0, 5}, std::vector<float>(80, 0.0f), 1, 0.3f, 0.7f, 1);
      ADD_FAILURE() << row.message;
    } catch (const StyleTTS2Error& error) {
      EXPECT_EQ(std::string(error.what()), row.message);
    }
  }
}

TEST_F(StyleTTS2SynthesizerTest, NoIdsAndAMelOfTheWrongSizeAreRefused) {
  EXPECT_THROW(synthesizer().synthesize({}, std::vector<float>(80, 0.0f), 1, 0.3f, 0.7f, 1), StyleTTS2Error);
  // One frame needs exactly 80 values; 79 is refused, not padded.
  EXPECT_THROW(synthesizer().synthesize({0, 1}, std::vector<float>(79, 0.0f), 1, 0.3f, 0.7f, 1),
               StyleTTS2Error);
  // Both inputs are checked before the first stage, so a refused call has run no model.
  EXPECT_TRUE(models.calls().empty());
}

}  // namespace
}  // namespace rivulet
