// The decoder loop and the windows of long audio against scripted models: the encoder
// answers with 438 frames whose first value numbers the window, the decoder with a score
// vector from a function of the step, and it writes the fed token into its first key cache
// at the step's position, so a later step sees whether the caches were carried.
#include <gtest/gtest.h>

#include <functional>

#include "Rivulet/asr/cohere/CohereAsrError.hpp"
#include "Rivulet/asr/cohere/CohereDecoderInputs.hpp"
#include "Rivulet/asr/cohere/CoherePipeline.hpp"
#include "tests/support/ml/FakeModel.hpp"
#include "tests/support/ml/TinyModelWriting.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using testing_support::FakeModel;
using namespace testing_support::tiny_models;
using Ids = std::vector<std::int64_t>;

// Length of the scripted score vectors. It only has to exceed the ids the scripts choose; the
// larger prompt ids are fed in but never scored here.
constexpr std::int64_t kVocabulary = 64;

// What one decoder call received, copied out so that a test can check it after the run.
struct Step {
  std::int64_t inputId = 0;
  std::int64_t position = 0;
  std::vector<std::int64_t> selfMaskShape;
  std::vector<float> selfMask;
  std::vector<float> crossMask;
  MultiArrayDataType cacheType = f32;
  Ids keyCacheIds;  // the first key cache's first value at each earlier position
  float window = 0;
};

// Scores for step `step` of the window numbered `window`.
using Scores = std::function<std::vector<float>(const Step& step)>;

// Flattens an array of any element type to floats, so float16 and float32 masks compare against
// the same expected vectors.
std::vector<float> valuesOf(const MultiArray& array) {
  std::vector<float> values;
  for (std::int64_t i = 0; i < array.count(); ++i) values.push_back(static_cast<float>(array.value(i)));
  return values;
}

// Scores that pick `id` (and everything else below it).
std::vector<float> choose(std::int64_t id) {
  // Ids must lie below kVocabulary, since the index is not checked.
  std::vector<float> scores(kVocabulary, 0.0f);
  scores[static_cast<std::size_t>(id)] = 1.0f;
  return scores;
}

// An encoder and a decoder that record what they are fed and answer from a script. Both callbacks
// capture this, so the object must stay where it was built and outlive each use of its models; a
// copy's models would still call into the original.
class CohereScriptedModels {
 public:
  explicit CohereScriptedModels(Scores scores, bool declareCaches = true) : scores_(std::move(scores)) {
    platform::ModelDescription encoder{.inputs = {{"input_features", f32, {1, 128, 3500}},
                                                  {"feature_length", MultiArrayDataType::int32, {1}}},
                                       .outputs = {{"hidden_states", f32, {1, 438, 2}}}};
    models.encoder =
        std::make_shared<FakeModel>(encoder, [this](const platform::FeatureProvider& input, auto*) {
          featureLengths.push_back(static_cast<std::int64_t>(input.featureValue("feature_length")->value(0)));
          MultiArray hidden({1, encoderFrames, 2}, f32);
          // The length was recorded just above, so size() - 1 numbers the windows from 0. The
          // guard covers encoderFrames = 0, where there is no element to write.
          if (hidden.count() > 0) hidden.setValue(0, static_cast<double>(featureLengths.size() - 1));
          platform::FeatureDictionary output;
          if (encoderAnswers) output.emplace("hidden_states", hidden);
          return output;
        });
    platform::ModelDescription decoder{.inputs = {{"input_id", MultiArrayDataType::int32, {1, 1}}}};
    // The declared type of k_cache_0 decides the type of caches and masks. Leaving it out lets a
    // test see what the pipeline falls back to.
    if (declareCaches) decoder.inputs.push_back({"k_cache_0", f32, {1, 8, 108, 128}});
    models.decoder = std::make_shared<FakeModel>(
        decoder, [this](const platform::FeatureProvider& input, auto*) { return decode(input); });
    models.vocabulary = {{20, "\u2581a"}, {21, "\u2581b"}, {22, "\u2581c"}};
  }

  // Runs once per step: it records the inputs, writes the fed token into the first key cache, asks
  // the script for scores and then builds the outputs, leaving out or shortening whatever the
  // damage settings name.
  platform::FeatureDictionary decode(const platform::FeatureProvider& input) {
    Step step;
    step.inputId = static_cast<std::int64_t>(input.featureValue("input_id")->value(0));
    step.position = static_cast<std::int64_t>(input.featureValue("position_id")->value(0));
    const MultiArray selfMask = *input.featureValue("attention_mask");
    step.selfMaskShape = selfMask.shape();
    step.selfMask = valuesOf(selfMask);
    step.crossMask = valuesOf(*input.featureValue("cross_attention_mask"));
    step.window = static_cast<float>(input.featureValue("encoder_hidden_states")->value(0));
    // Works on a copy, so the token written below reaches later steps only if the pipeline feeds
    // k_cache_0_out back in.
    MultiArray key = input.featureValue("k_cache_0")->copy();
    step.cacheType = key.dataType();
    // Reads only positions before the current one, so the list is empty at step 0 and has s
    // entries at step s.
    for (std::int64_t p = 0; p < step.position; ++p)
      step.keyCacheIds.push_back(static_cast<std::int64_t>(key.value({0, 0, p, 0})));
    key.setValue({0, 0, step.position, 0}, static_cast<double>(step.inputId));
    // Recorded before the answer is built, so a step whose answer is damaged still counts as a
    // call.
    steps.push_back(step);

    const auto scores = scores_(step);
    // The shape follows the script's vector, so an empty vector gives logits of shape [1, 1, 0].
    MultiArray logits({1, 1, static_cast<std::int64_t>(scores.size())}, f32);
    std::copy(scores.begin(), scores.end(), logits.data<float>());
    platform::FeatureDictionary output{{"logits", logits}};
    for (int layer = 0; layer < 8; ++layer) {
      const std::string k = "k_cache_" + std::to_string(layer);
      const std::string v = "v_cache_" + std::to_string(layer);
      // Drops both the key and the value cache of that layer.
      if (layer == missingCacheLayer) continue;
      output.emplace(k + "_out", layer == 0 ? key : *input.featureValue(k));
      // Ten positions instead of 108: the output is present under the right name, and only its
      // shape gives it away.
      output.emplace(v + "_out",
                     layer == shortCacheLayer ? MultiArray({1, 8, 10, 128}, f32) : *input.featureValue(v));
    }
    if (dropLogits) output.erase("logits");
    return output;
  }

  CoherePipeline::LoadedModels models;
  std::vector<Step> steps;
  Ids featureLengths;
  // The settings from here on are read at call time through this, so a test can change them after
  // construction, as the damage functions do. Layer -1 matches no layer and so means no damage.
  std::int64_t encoderFrames = 438;
  bool encoderAnswers = true;
  bool dropLogits = false;
  int missingCacheLayer = -1;
  int shortCacheLayer = -1;

 private:
  Scores scores_;
};

// One instance serves all tests, because the models are passed with each call and not kept in the
// pipeline.
const CoherePipeline& pipeline() {
  static const CoherePipeline instance(
      std::make_shared<CohereMelSpectrogram>(CohereMelSpectrogram::encoderConfig()));
  return instance;
}

// A constant signal is enough, since the scripted encoder looks only at the length: one second
// gives 100 mel frames.
std::vector<float> seconds(double length) {
  return std::vector<float>(static_cast<std::size_t>(length * 16000), 0.01f);
}

constexpr auto english = CohereAsrConfig::Language::english;

TEST(CoherePipelineTest, DecoderIsFedThePromptThenItsOwnChoicesWithTheCachesCarried) {
  // The decoder says 22 during the prompt (ignored), then 20, 21 and the end token.
  CohereScriptedModels scripted([](const Step& step) {
    // The min() holds the index at 2, so any further step would get the end token again instead of
    // reading past the list.
    const Ids answers{20, 21, 3};
    return choose(step.position < 9
                      ? 22
                      : answers[static_cast<std::size_t>(std::min<std::int64_t>(step.position - 9, 2))]);
  });
  const auto result =
      pipeline().transcribe(seconds(1), scripted.models, CohereAsrConfig::Language::german, 50, 1.0f, 0);
  EXPECT_EQ(result.tokenIds, (Ids{20, 21}));
  EXPECT_EQ(result.text, "a b");
  // Ten prompt tokens, then the two choices. Position 9 answers 20, position 10 answers 21 and
  // position 11 answers 3, which ends the loop and is neither fed nor returned, so there are 12
  // calls.
  const Ids fed{13764, 7, 4, 16, 76, 76, 5, 9, 11, 13, 20, 21};
  ASSERT_EQ(scripted.steps.size(), fed.size());
  for (std::size_t s = 0; s < fed.size(); ++s) {
    EXPECT_EQ(scripted.steps[s].inputId, fed[s]) << s;
    EXPECT_EQ(scripted.steps[s].position, static_cast<std::int64_t>(s));
    EXPECT_EQ(scripted.steps[s].keyCacheIds, Ids(fed.begin(), fed.begin() + static_cast<std::ptrdiff_t>(s)))
        << "the caches of step " << s << " are the previous step's outputs";
  }
  EXPECT_GE(result.totalSeconds, result.encoderSeconds + result.decoderSeconds);
}

TEST(CoherePipelineTest, StepLimitHoldsTheGeneratedTokens) {
  // The loop runs min(10 + maxNewTokens, 108) steps, and the answers from position 9 on are kept.
  // A limit of 3 thus gives 13 calls and 4 tokens, and 500 stops at the cache length with 108 - 9
  // = 99. Limits down to -10 only shorten the prompt and give no tokens.
  const struct {
    int maxNewTokens;
    std::size_t calls;
    std::size_t tokens;
  } cases[] = {{0, 10, 1}, {3, 13, 4}, {500, 108, 99}, {-4, 6, 0}, {-10, 0, 0}};
  for (const auto& c : cases) {
    CohereScriptedModels scripted([](const Step&) { return choose(20); });
    const auto result = pipeline().transcribe(seconds(1), scripted.models, english, c.maxNewTokens, 1.0f, 0);
    EXPECT_EQ(scripted.steps.size(), c.calls) << c.maxNewTokens;
    EXPECT_EQ(result.tokenIds.size(), c.tokens) << c.maxNewTokens;
  }
  CohereScriptedModels scripted([](const Step&) { return choose(20); });
  try {
    // 10 - 11 is below zero, and a negative step count is refused instead of being treated as zero
    // steps.
    pipeline().transcribe(seconds(1), scripted.models, english, -11, 1.0f, 0);
    ADD_FAILURE() << "accepted";
  } catch (const CohereAsrError& error) {
    EXPECT_EQ(error.kind(), CohereAsrError::Kind::invalidInput);
  }
}

TEST(CoherePipelineTest, PenaltiesSeeOnlyTheTokensFedAtEarlierSteps) {
  // 20 scores 5 and 21 scores 4: a penalty of 2 turns 20 down once it was fed, 21 once both were.
  const auto scores = [](const Step&) {
    std::vector<float> scores(kVocabulary, 0.0f);
    scores[20] = 5.0f;
    scores[21] = 4.0f;
    return scores;
  };
  // With penalty 2, position 10 feeds 20 but does not yet count it, so 20 wins twice. Position 11
  // sees 5 / 2 = 2.5 against 4 and picks 21, again twice. At position 13 both are penalised, and
  // 2.5 beats 2. With the unigram ban both are out by then, the remaining scores tie at 0, and the
  // lowest id, 0, wins.
  const struct {
    float penalty;
    int ngram;
    Ids tokens;
  } cases[] = {
      {1.0f, 0, {20, 20, 20, 20, 20}},
      {2.0f, 0, {20, 20, 21, 21, 20}},
      {1.0f, 1, {20, 20, 21, 21, 0}},  // a unigram ban takes every token fed so far
  };
  for (const auto& c : cases) {
    CohereScriptedModels scripted(scores);
    EXPECT_EQ(pipeline().transcribe(seconds(1), scripted.models, english, 4, c.penalty, c.ngram).tokenIds,
              c.tokens)
        << c.penalty << " " << c.ngram;
  }
}

TEST(CoherePipelineTest, MasksFollowTheDecoderVariantAndTheValidEncoderFrames) {
  for (const auto variant : {CoherePipeline::DecoderVariant::v1, CoherePipeline::DecoderVariant::v2}) {
    CohereScriptedModels scripted([](const Step& step) { return choose(step.position < 9 ? 20 : 3); });
    scripted.models.decoderVariant = variant;
    // 1600 samples are ten hops of 160, hence the feature length of 10 checked below.
    pipeline().transcribe(std::vector<float>(1600, 0.01f), scripted.models, english, 5, 1.0f, 0);
    ASSERT_EQ(scripted.featureLengths, (Ids{10}));
    // Index 5 is the sixth call, so positions 0 to 5 have to be visible.
    const Step& fifth = scripted.steps.at(5);
    if (variant == CoherePipeline::DecoderVariant::v1) {
      // The v1 mask grows with each step and has nothing to hide, so it is all zeros.
      EXPECT_EQ(fifth.selfMaskShape, (std::vector<std::int64_t>{1, 1, 1, 6}));
      EXPECT_EQ(fifth.selfMask, std::vector<float>(6, 0.0f));
    } else {
      // The v2 mask always spans the 108 cache positions, and those not yet written get -10000.
      EXPECT_EQ(fifth.selfMaskShape, (std::vector<std::int64_t>{1, 1, 1, 108}));
      std::vector<float> expected(108, -10000.0f);
      std::fill_n(expected.begin(), 6, 0.0f);
      EXPECT_EQ(fifth.selfMask, expected);
    }
    // 10 mel frames are ceil(10 × 438 / 3500) = 2 encoder frames.
    std::vector<float> cross(438, -10000.0f);
    cross[0] = cross[1] = 0.0f;
    EXPECT_EQ(fifth.crossMask, cross);
  }
}

TEST(CoherePipelineTest, CachesAndMasksTakeTheTypeTheDecoderDeclares) {
  // With k_cache_0 declared the caches take its type; without a declaration they fall back to
  // float16.
  for (const bool declared : {true, false}) {
    CohereScriptedModels scripted([](const Step& step) { return choose(step.position < 9 ? 20 : 3); },
                                  declared);
    pipeline().transcribe(seconds(1), scripted.models, english, 5, 1.0f, 0);
    EXPECT_EQ(scripted.steps.at(0).cacheType, declared ? f32 : MultiArrayDataType::float16);
  }
  // Step 106 opens positions 0 to 106 and leaves only the last one closed; step 107 opens all 108.
  // The value -10000 fits float16 exactly, so the comparison needs no tolerance.
  const auto half = CohereDecoderInputs::buildSelfAttentionMask(106, true, MultiArrayDataType::float16);
  EXPECT_EQ(half.value(106), 0.0);
  EXPECT_EQ(half.value(107), -10000.0);
  EXPECT_EQ(valuesOf(CohereDecoderInputs::buildSelfAttentionMask(107, true, f32)),
            std::vector<float>(108, 0.0f));
  // Valid counts outside the range are clamped: 5 of 3 frames opens all of them, and -1 opens
  // none.
  EXPECT_EQ(valuesOf(CohereDecoderInputs::buildCrossAttentionMask(3, 5, f32)), std::vector<float>(3, 0.0f));
  EXPECT_EQ(valuesOf(CohereDecoderInputs::buildCrossAttentionMask(3, -1, f32)),
            std::vector<float>(3, -10000.0f));
}

TEST(CoherePipelineTest, EncoderFramesThatCarryAudioFollowTheMelFrames) {
  const struct {
    std::int64_t featureLength;
    std::int64_t encoderSeqLen;
    std::int64_t valid;
  } cases[] = {{10, 438, 2}, {3500, 438, 438}, {3500, 400, 400}, {0, 438, 1}, {1, 438, 1}};
  for (const auto& c : cases)
    EXPECT_EQ(CohereDecoderInputs::encoderValidFrames(c.featureLength, c.encoderSeqLen, 3500, 438), c.valid);
}

TEST(CoherePipelineTest, MalformedModelAnswersAreTheFamilysErrors) {
  // Each case breaks one output of models that otherwise work. The messages are compared in full
  // because they name the layer or shape at fault.
  const struct {
    const char* name;
    std::function<void(CohereScriptedModels&)> damage;
    CohereAsrError::Kind kind;
    std::string message;
  } cases[] = {
      {"no hidden states", [](auto& m) { m.encoderAnswers = false; }, CohereAsrError::Kind::encodingFailed,
       "Encoder output missing 'hidden_states'"},
      {"no encoder frames", [](auto& m) { m.encoderFrames = 0; }, CohereAsrError::Kind::encodingFailed,
       "Encoder output 'hidden_states' has no frames: shape [1, 0, 2]"},
      {"no logits", [](auto& m) { m.dropLogits = true; }, CohereAsrError::Kind::decodingFailed,
       "Decoder output missing 'logits'"},
      {"no cache", [](auto& m) { m.missingCacheLayer = 3; }, CohereAsrError::Kind::decodingFailed,
       "Missing updated cache for layer 3"},
      {"short cache", [](auto& m) { m.shortCacheLayer = 5; }, CohereAsrError::Kind::decodingFailed,
       "Updated cache for layer 5 has shape [1, 8, 10, 128]"},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so the damage from one does not reach the next.
    CohereScriptedModels scripted([](const Step&) { return choose(20); });
    c.damage(scripted);
    try {
      pipeline().transcribe(seconds(1), scripted.models, english, 5, 1.0f, 0);
      ADD_FAILURE() << c.name;
    } catch (const CohereAsrError& error) {
      EXPECT_EQ(error.kind(), c.kind) << c.name;
      EXPECT_EQ(error.message(), c.message) << c.name;
    }
  }
  // A decoder that is not set must end in the same error type and not in a null dereference.
  CohereScriptedModels unloaded([](const Step&) { return choose(3); });
  unloaded.models.decoder = nullptr;
  EXPECT_THROW(pipeline().transcribe(seconds(1), unloaded.models, english, 5, 1.0f, 0), CohereAsrError);
  // Logits that are present but empty offer no token to choose, so this too must throw.
  CohereScriptedModels empty([](const Step&) { return std::vector<float>{}; });
  EXPECT_THROW(pipeline().transcribe(seconds(1), empty.models, english, 5, 1.0f, 0), CohereAsrError);
}

TEST(CoherePipelineTest, AudioWithoutOneMelFrameIsRefused) {
  CohereScriptedModels scripted([](const Step&) { return choose(3); });
  try {
    // 159 samples are one short of the first hop, so there are no valid mel frames.
    pipeline().transcribe(std::vector<float>(159, 0.1f), scripted.models, english, 5, 1.0f, 0);
    ADD_FAILURE() << "accepted";
  } catch (const CohereAsrError& error) {
    EXPECT_EQ(error.errorDescription(), "Invalid input: Audio too short to extract mel features");
  }
  // The count of 1 shows that the refused call kept no reference to the encoder, and the empty
  // step list that the decoder was never reached.
  EXPECT_EQ(scripted.models.encoder.use_count(), 1);
  EXPECT_TRUE(scripted.steps.empty());
}

TEST(CoherePipelineTest, LongAudioRunsOverlappingWindowsAndJoinsTheirTokens) {
  // Window w says 10 + 2w ... 15 + 2w: consecutive windows share four tokens.
  const auto scores = [](const Step& step) {
    const std::int64_t generated = step.position - 9;
    // The end token during the prompt must not stop the loop, since answers before position 9 are
    // ignored.
    if (generated < 0) return choose(3);
    if (generated >= 6) return choose(3);
    // The encoder put the window's number into its first value, so each window says different
    // words: window 0 says 10 to 15, window 1 says 12 to 17 and window 2 says 14 to 19.
    return choose(10 + 2 * static_cast<std::int64_t>(step.window) + generated);
  };
  // Windows hold 560000 samples and start 480000 apart. One sample over the limit therefore adds a
  // second window of 80001 samples, or 500 frames. With 1100000 samples the third starts at 960000
  // and has 140000 left, or 875 frames. Joining drops the four tokens that neighbours share, so
  // each extra window adds two.
  const struct {
    std::size_t samples;
    Ids featureLengths;
    Ids tokens;
  } cases[] = {
      {560000, {3500}, {10, 11, 12, 13, 14, 15}},
      {560001, {3500, 500}, {10, 11, 12, 13, 14, 15, 16, 17}},
      {1100000, {3500, 3500, 875}, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
  };
  for (const auto& c : cases) {
    CohereScriptedModels scripted(scores);
    const auto result = pipeline().transcribeLong(std::vector<float>(c.samples, 0.01f), scripted.models,
                                                  english, 20, 1.0f, 0);
    EXPECT_EQ(scripted.featureLengths, c.featureLengths) << c.samples;
    EXPECT_EQ(result.tokenIds, c.tokens) << c.samples;
  }
  // Plain transcription of 60 s hears only the first 35.
  CohereScriptedModels scripted(scores);
  pipeline().transcribe(std::vector<float>(960000, 0.01f), scripted.models, english, 20, 1.0f, 0);
  // 3500 frames × 160 samples are 560000 samples; the other 400000 are dropped without an error.
  EXPECT_EQ(scripted.featureLengths, (Ids{3500}));
}

TEST(CoherePipelineTest, PipelineRefusesAnExtractorTheEncoderCannotRead) {
  auto config = CohereMelSpectrogram::encoderConfig();
  // The encoder input is fixed at 128 bins, so an extractor with 80 is refused at construction,
  // before any audio is processed.
  config.nMels = 80;
  EXPECT_THROW(CoherePipeline(std::make_shared<CohereMelSpectrogram>(config)), CohereAsrError);
  EXPECT_THROW(CoherePipeline(nullptr), CohereAsrError);
}

}  // namespace
}  // namespace rivulet
