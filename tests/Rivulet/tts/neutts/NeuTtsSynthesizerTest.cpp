// The NeuTTS synthesizer on scripted models and a two-layer cache: the generator against
// the published SplitMix64 values, top-k sampling (ties, NaN, clamped k, no draw without
// weight), the end token barred for 50 tokens, the context bound, half-precision seeding,
// output element types, and one synthesis with its inputs, codes and errors in order.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "platform/core/Error.hpp"
#include "platform/ml/Float16.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using Json = nlohmann::json;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing_support::FakeModel;
using testing_support::FakeModelState;
using Ids = std::vector<std::int64_t>;

// Checks the synthesizer from its parts up to a whole run. The static steps are called directly
// with small inputs first. The fixture then joins them with three fake models, whose callbacks
// record what they receive in its fields and answer from scripted ones: prefill supplies the first
// logits and the cache, decode is called once per token fed back, and the codec gets the codes.
// Logits with one clear favourite and top-k 1 make a run predictable, so counts and positions can
// be worked out by hand.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(NeuTtsSplitMix64Test, MatchesThePublishedSequence) {
  SplitMix64 rng{0};
  EXPECT_EQ(rng.next(), 0xE220A8397B1DCDAFULL);
  EXPECT_EQ(rng.next(), 0x6E789E6AA1B965F4ULL);
  EXPECT_EQ(rng.next(), 0x06C45D188009454FULL);
  SplitMix64 uniform{0};
  // (0xE220A8397B1DCDAF >> 11) x 2^-53, rounded to a float.
  EXPECT_EQ(uniform.nextUniform(), static_cast<float>(0.8833108082136426));
}

TEST(NeuTtsSampleTopKTest, PicksFromTheKHighestInFillOrder) {
  const struct {
    const char* name;
    std::vector<float> logits;
    std::int64_t k;
    float temperature;
    // An index that must not be chosen even when it is the highest: with 1 excluded from {1, 9, 5,
    // 2}, top-1 gives index 2.
    std::optional<std::int64_t> excluding;
    // The seed is the generator's starting state. 0x9E3779B97F4A7C15 is what SplitMix64 adds to
    // the state per step, so seeding with it skips the first output of seed 0 and yields the
    // second.
    std::uint64_t seed;
    std::int64_t expected;
    bool draws;
  } cases[] = {
      {"top-1 takes the lowest of equal highest", {1, 5, 5, 2}, 1, 1.0F, {}, 0, 1, true},
      {"excluded index never comes back", {1, 9, 5, 2}, 1, 1.0F, 1, 0, 2, true},
      {"NaN is never taken", {kNaN, 3, kNaN}, 1, 1.0F, {}, 0, 1, true},
      {"near-zero temperature takes the highest", {0, 7, 6.9F}, 3, 0.0F, {}, 0, 1, true},
      // Two equal weights, u = 0.883: the walk passes slot 0 and stops at slot 1.
      {"walk in slot order", {0, 0}, 2, 1.0F, {}, 0, 1, true},
      // Second draw of seed 0 is 0.43: stops at slot 0.
      {"walk stops at the first slot", {0, 0}, 2, 1.0F, {}, 0x9E3779B97F4A7C15ULL, 0, true},
      // k beyond the logits is clamped: every slot holds a real index.
      {"k larger than the logits", {0, 0}, 50, 1.0F, {}, 0, 1, true},
      {"k larger than the logits left after excluding", {0, 0, 0}, 50, 1.0F, 0, 0, 2, true},
      // This seed draws exactly 1.0 and five equal weights sum to just under it: the walk
      // runs past every filled slot and must end on a real index.
      {"a draw past every slot", {0, 0, 0, 0, 0}, 50, 1.0F, {}, 0xF56E309E96A04737ULL, 4, true},
      // An infinite logit leaves no finite weight: slot 0 without a draw.
      {"no weight, no draw", {kInf, 1, 2}, 3, 1.0F, {}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SplitMix64 rng{c.seed};
    EXPECT_EQ(NeuTtsSynthesizer::sampleTopK(c.logits, c.k, c.temperature, c.excluding, rng), c.expected)
        << c.name;
    // A second generator from the same seed shows how far the first should have moved: one step or
    // none. An extra draw would leave this result unchanged but alter later tokens of a seeded
    // run.
    SplitMix64 advanced{c.seed};
    if (c.draws) advanced.next();
    EXPECT_EQ(rng.state, advanced.state) << c.name;
  }
}

// Three ways to have nothing to pick: k of 0, the sole index excluded, and logits that are NaN or
// minus infinity. Each throws, since any returned index would look like a real token.
TEST(NeuTtsSampleTopKTest, RefusesWithoutACandidate) {
  SplitMix64 rng{1};
  const std::vector<float> single{1.0F};
  EXPECT_THROW(NeuTtsSynthesizer::sampleTopK(single, 0, 1.0F, {}, rng), NeuTtsError);
  EXPECT_THROW(NeuTtsSynthesizer::sampleTopK(single, 1, 1.0F, 0, rng), NeuTtsError);
  EXPECT_THROW(NeuTtsSynthesizer::sampleTopK(std::vector<float>{kNaN, -kInf}, 2, 1.0F, {}, rng), NeuTtsError);
}

// Logits over `size` tokens that favour `favourite`, then `second`.
std::vector<float> favouring(std::int64_t favourite, std::int64_t second, std::size_t size = 8) {
  // The others stay at 0, so with top-k 1 the favourite is taken, and the second steps in while
  // the favourite is barred, as the end token is early in a run.
  std::vector<float> logits(size, 0.0F);
  logits[static_cast<std::size_t>(second)] = 50;
  logits[static_cast<std::size_t>(favourite)] = 100;
  return logits;
}

// The step callback gets each token with its position and returns the next logits. After a prompt
// of length 10, fifty tokens of id 3 are fed at positions 10 to 59; the end token joins the result
// but is not fed, hence 51 tokens and 50 calls.
TEST(NeuTtsGenerateTest, EndTokenWaitsFiftyTokensThenStops) {
  constexpr std::int64_t endId = 7;
  std::vector<std::int64_t> positions;
  const Ids tokens =
      NeuTtsSynthesizer::generate(favouring(endId, 3), 10, endId, 1, 1.0F, 5, [&](auto, auto position) {
        positions.push_back(position);
        return favouring(endId, 3);
      });
  ASSERT_EQ(tokens.size(), 51U);
  EXPECT_EQ(tokens.back(), endId);
  EXPECT_EQ(std::count(tokens.begin(), tokens.end(), 3), 50);
  ASSERT_EQ(positions.size(), 50U);
  EXPECT_EQ(positions.front(), 10);
  EXPECT_EQ(positions.back(), 59);
}

// A run holds at most 2047 minus the prompt length: 2047 - 768 = 1279 tokens, 1 for 2046, and none
// from 2047 on. The end token has logit 0 here and is not among the top 2, so the bound alone
// stops the loop. The last token is still fed, at position 2046.
TEST(NeuTtsGenerateTest, ContextBoundEndsARunWithoutEnd) {
  const struct {
    std::int64_t promptLength;
    std::size_t tokens;
  } cases[] = {{768, 1279}, {2046, 1}, {2047, 0}, {2100, 0}};
  for (const auto& c : cases) {
    std::int64_t lastPosition = -1;
    const Ids tokens =
        NeuTtsSynthesizer::generate(favouring(2, 3), c.promptLength, 7, 2, 1.0F, 1, [&](auto, auto position) {
          lastPosition = position;
          return favouring(2, 3);
        });
    EXPECT_EQ(tokens.size(), c.tokens) << c.promptLength;
    if (c.tokens > 0) {
      EXPECT_EQ(lastPosition, 2046) << c.promptLength;
    }
  }
}

// Equal logits leave the choice to the draws, so the seed decides the sequence. A prompt of 2000
// caps a run at 47 tokens, fewer than the 50 for which end token 15 is barred, so both runs are
// equally long and must differ in their tokens.
TEST(NeuTtsGenerateTest, SameSeedSameTokens) {
  const std::vector<float> flat(16, 0.0F);
  const auto run = [&](std::uint64_t seed) {
    return NeuTtsSynthesizer::generate(flat, 2000, 15, 16, 1.0F, seed, [&](auto, auto) { return flat; });
  };
  EXPECT_EQ(run(42), run(42));
  EXPECT_NE(run(42), run(43));
}

// Two layers of four values: a whole cache is a flat array of eight, with layer n starting at 4 x
// n.
constexpr NeuTtsSynthesizer::CacheLayout kLayout{2, 4};

std::vector<platform::FeatureDescription> stateDescriptions(std::int64_t values = kLayout.layerCacheValues) {
  std::vector<platform::FeatureDescription> states;
  for (int layer = 0; layer < kLayout.layerCount; ++layer)
    for (const char* prefix : {"kv_k_", "kv_v_"})
      states.push_back({prefix + std::to_string(layer), MultiArrayDataType::float16, {values}});
  return states;
}

MultiArray floats(const std::vector<float>& values, MultiArrayDataType type = MultiArrayDataType::float32) {
  MultiArray array({static_cast<std::int64_t>(values.size())}, MultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), array.data<float>());
  return type == MultiArrayDataType::float32 ? array : array.copy(type);
}

TEST(NeuTtsSeedStateTest, CopiesEveryLayerAsHalfPrecisionRoundedToEven) {
  // Per layer: 1 + 2^-11 (a tie, to even: 1), 1 + 3 x 2^-11 (a tie, to even: 1 + 2^-9),
  // 65520 (overflows to infinity), 1e-8 (below the smallest subnormal half: 0).
  const std::vector<float> layer{1.0F + 0x1.0p-11F, 1.0F + 0x3.0p-11F, 65520.0F, 1e-8F};
  // Halves just above 1 are 2^-10 apart, so the first value lies midway between 0x3C00 and 0x3C01
  // and the second between 0x3C01 and 0x3C02; the even pattern wins both times. 65520 is midway
  // between 65504, the largest finite half, and 65536, so it rounds up to infinity.
  const std::vector<std::uint16_t> bits{0x3C00, 0x3C02, 0x7C00, 0x0000};
  std::vector<float> keys = layer, values = layer;
  // The second layer has its own numbers, negated for the values, so a wrong layer offset or
  // swapped keys and values would show.
  keys.insert(keys.end(), {2, 3, 4, 5});
  values.insert(values.end(), {-2, -3, -4, -5});
  FakeModelState state(stateDescriptions());
  NeuTtsSynthesizer::seedState(state, floats(keys), floats(values), kLayout);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(state.multiArray("kv_k_0").data<platform::Float16>()[i].bits, bits[i]) << i;
    EXPECT_EQ(state.multiArray("kv_v_0").data<platform::Float16>()[i].bits, bits[i]) << i;
    EXPECT_EQ(state.multiArray("kv_k_1").data<platform::Float16>()[i].toFloat(), keys[4 + i]);
    EXPECT_EQ(state.multiArray("kv_v_1").data<platform::Float16>()[i].toFloat(), values[4 + i]);
  }
}

// The values array is correct throughout. The faults are seven keys where two layers need eight,
// keys that are not float32, and state blocks with room for three of a layer's four values.
TEST(NeuTtsSeedStateTest, RejectsCachesOfTheWrongSizeOrType) {
  const std::vector<float> eight(8, 1.0F);
  const struct {
    const char* name;
    MultiArray keys;
    std::int64_t stateValues;
  } cases[] = {
      {"short cache", floats(std::vector<float>(7, 1.0F)), 4},
      {"half-precision cache", floats(eight, MultiArrayDataType::float16), 4},
      {"state block too small", floats(eight), 3},
  };
  for (const auto& c : cases) {
    FakeModelState state(stateDescriptions(c.stateValues));
    EXPECT_THROW(NeuTtsSynthesizer::seedState(state, c.keys, floats(eight), kLayout), NeuTtsError) << c.name;
  }
}

// Half precision holds 0.5 and -2 exactly, which allows an exact comparison; 0.1 has no exact half
// and so appears just in the float32 check.
TEST(NeuTtsFloatBufferTest, ReadsFloatsAndNamesOtherTypes) {
  EXPECT_EQ(NeuTtsSynthesizer::floatBuffer(floats({0.5F, -2.0F}, MultiArrayDataType::float16)),
            (std::vector<float>{0.5F, -2.0F}));
  EXPECT_EQ(NeuTtsSynthesizer::floatBuffer(floats({0.1F, 3.0F})), (std::vector<float>{0.1F, 3.0F}));
  const struct {
    MultiArrayDataType type;
    const char* message;
  } cases[] = {
      {MultiArrayDataType::int32, "Model output 'unexpected dataType 131104' missing or has unexpected type"},
      {MultiArrayDataType::float64,
       "Model output 'unexpected dataType 65600' missing or has unexpected type"},
  };
  for (const auto& c : cases) {
    try {
      NeuTtsSynthesizer::floatBuffer(MultiArray({2}, c.type));
      ADD_FAILURE();
    } catch (const NeuTtsError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

// A model set of scripted models: a tokenizer of twelve text tokens (bytes 'a' to 'l' as ids
// 0-11), the special tokens 12-15 and speech tokens from 16 (code c is 16 + c); logits
// cover 32 tokens, so codes 0-15 can be generated.
class NeuTtsSynthesisTest : public ::testing::Test {
 public:
  static constexpr std::int64_t kEnd = 15, kBase = 16, kVocab = 32;

  // The tokenizer file must be written before the tokenizer is constructed from it. The callbacks
  // capture this and read the scripted fields on each call, so a test may change those fields
  // after construction.
  NeuTtsSynthesisTest() {
    Json vocab = Json::object();
    for (int i = 0; i < 12; ++i) vocab[std::string(1, static_cast<char>('a' + i))] = i;
    const Json added = Json::array({Json{{"content", "<|TEXT_PROMPT_START|>"}, {"id", 12}},
                                    Json{{"content", "<|TEXT_PROMPT_END|>"}, {"id", 13}},
                                    Json{{"content", "<|SPEECH_GENERATION_START|>"}, {"id", 14}},
                                    Json{{"content", "<|SPEECH_GENERATION_END|>"}, {"id", kEnd}},
                                    Json{{"content", "<|speech_0|>"}, {"id", kBase}}});
    testing_support::writeFile(
        folder_ / "tokenizer.json",
        Json{{"model", {{"vocab", vocab}, {"merges", Json::array()}}}, {"added_tokens", added}}.dump());
    testing_support::writeFile(folder_ / "samples/emily.json", R"({"codes": [3, 4], "text": "abc"})");
    models_.tokenizer = std::make_shared<const NeuTtsBpeTokenizer>(folder_ / "tokenizer.json");
    models_.repoDir = folder_.path();
    models_.prefill =
        std::make_shared<FakeModel>(platform::ModelDescription{}, [this](const auto& input, auto*) {
          prefillIds_ = input.featureValue("input_ids")->copy();
          prefillLength_ = static_cast<std::int64_t>(input.featureValue("input_len")->value(0));
          // Eight values fill both layers of kLayout. Keys and values differ, and 0.5 and -0.25
          // are exact in half precision, so the seeded state can be compared without tolerance.
          platform::FeatureDictionary out{{"logits_last", floats(prefillLogits_)},
                                          {"kv_k", floats(std::vector<float>(8, 0.5F))},
                                          {"kv_v", floats(std::vector<float>(8, -0.25F))}};
          for (const std::string& name : dropFromPrefill_) out.erase(name);
          return out;
        });
    platform::ModelDescription decodeDescription;
    decodeDescription.states = stateDescriptions();
    models_.decode =
        std::make_shared<FakeModel>(decodeDescription, [this](const auto& input, FakeModelState* state) {
          const auto token = static_cast<std::int64_t>(input.featureValue("input_ids")->value(0));
          // Recorded before the logits are chosen, so stepLogits_ receives 1, not 0, on the first
          // step.
          steps_.emplace_back(token, static_cast<std::int64_t>(input.featureValue("cur_len")->value(0)));
          // The last key of the last layer: reading 0.5 here shows that the prefill cache was
          // copied right to its end before decoding.
          seededKeys_ = state->multiArray("kv_k_1").template data<platform::Float16>()[3].toFloat();
          if (decodeLacksLogits_) return platform::FeatureDictionary{};
          return platform::FeatureDictionary{
              {"logits",
               floats(stepLogits_(static_cast<std::int64_t>(steps_.size())), MultiArrayDataType::float16)}};
        });
    models_.codec =
        std::make_shared<FakeModel>(platform::ModelDescription{}, [this](const auto& input, auto*) {
          const MultiArray codes = *input.featureValue("codes");
          codecCodes_.clear();
          for (std::int64_t i = 0; i < codes.count(); ++i)
            codecCodes_.push_back(static_cast<std::int64_t>(codes.value(i)));
          if (codecLacksAudio_) return platform::FeatureDictionary{};
          // Three samples per code, so the length of the audio tells how many codes arrived: 50
          // give 150.
          return platform::FeatureDictionary{{"audio", floats(std::vector<float>(codes.count() * 3, 0.25F))}};
        });
  }

  static std::vector<float> logitsFavouring(std::int64_t favourite, std::int64_t second) {
    return favouring(favourite, second, kVocab);
  }

  NeuTtsSynthesizer::Result run(std::int64_t topK = 1, std::string_view speaker = "emily") {
    return NeuTtsSynthesizer(models_, kLayout).synthesize("ab", speaker, "neutral", 1.0F, topK, 9);
  }

  testing_support::TemporaryDirectory folder_;
  NeuTtsModels models_;
  // The first token is sampled from these logits and the later ones from stepLogits_; the
  // different second choices, codes 5 and 6, show which source a token came from.
  std::vector<float> prefillLogits_ = logitsFavouring(kEnd, kBase + 5);
  std::function<std::vector<float>(std::int64_t)> stepLogits_ = [](std::int64_t) {
    return logitsFavouring(kEnd, kBase + 6);
  };
  std::vector<std::string> dropFromPrefill_;
  bool decodeLacksLogits_ = false, codecLacksAudio_ = false;
  MultiArray prefillIds_;
  std::int64_t prefillLength_ = 0;
  std::vector<std::pair<std::int64_t, std::int64_t>> steps_;
  float seededKeys_ = 0;
  Ids codecCodes_;
};

TEST_F(NeuTtsSynthesisTest, PrefillsDecodesAndHandsTheCodesToTheCodec) {
  const NeuTtsSynthesizer::Result result = run();
  // Start, "abc ab" (the space has no id), end, generation start, codes 3 and 4.
  const Ids prompt{12, 0, 1, 2, 0, 1, 13, 14, kBase + 3, kBase + 4};
  const auto length = static_cast<std::int64_t>(prompt.size());
  EXPECT_EQ(prefillLength_, length);
  // The ids are padded with 0 to the fixed window. Since 0 is also the id of 'a', the separate
  // length is what tells prompt from padding.
  ASSERT_EQ(prefillIds_.count(), 768);
  for (std::int64_t i = 0; i < 768; ++i)
    EXPECT_EQ(prefillIds_.value(i), i < length ? prompt[static_cast<std::size_t>(i)] : 0) << i;
  // The end token is barred for 50 tokens: code 5 first, then code 6, then the end.
  EXPECT_EQ(result.generatedTokens, 51);
  EXPECT_EQ(result.codeCount, 50);
  ASSERT_EQ(steps_.size(), 50U);
  // The prompt fills positions 0 to 9, so the first generated token is fed at 10 and the fiftieth
  // at 59.
  EXPECT_EQ(steps_[0], std::make_pair(kBase + 5, length));
  EXPECT_EQ(steps_[49], std::make_pair(kBase + 6, length + 49));
  EXPECT_EQ(seededKeys_, 0.5F);
  Ids expectedCodes(50, 6);
  expectedCodes[0] = 5;
  EXPECT_EQ(codecCodes_, expectedCodes);
  EXPECT_EQ(result.samples.size(), 150U);
}

TEST_F(NeuTtsSynthesisTest, OnlyTheFirst2000CodesReachTheCodec) {
  // No reference codes and the end never wins: the run ends at the context bound.
  testing_support::writeFile(folder_ / "samples/paul.json", R"({"codes": [], "text": ""})");
  stepLogits_ = [](std::int64_t) { return logitsFavouring(kBase + 1, kBase + 2); };
  const NeuTtsSynthesizer::Result result = run(1, "paul");
  // Prompt: start, the space (no id), "ab", end, generation start.
  EXPECT_EQ(result.codeCount, 2047 - 5);
  // codeCount is taken before the cut: 2042 codes were generated, and the last 42 do not reach the
  // codec.
  EXPECT_EQ(codecCodes_.size(), 2000U);
}

// The first case has both a bad top-k and a bad speaker name, so its message shows that top-k is
// checked first. The later cases fail further and further into a run, from the prefill outputs to
// the audio.
TEST_F(NeuTtsSynthesisTest, FailsInOrderWithoutAudio) {
  const struct {
    const char* name;
    // Changes the fixture through a reference to the base class, which works because its members
    // are public; protected ones could not be reached this way from the test.
    std::function<void(NeuTtsSynthesisTest&)> arrange;
    std::int64_t topK;
    std::string speaker;
    std::string message;
  } cases[] = {
      {"top-k below 1", [](auto&) {}, 0, "Emily", "Top-k must be at least 1, got 0"},
      {"speaker names are exact", [](auto&) {}, 1, "Emily",
       "Unknown speaker 'Emily'. Available: emily, paul, sophie, steven"},
      {"prefill without kv_v", [](auto& t) { t.dropFromPrefill_ = {"kv_v"}; }, 1, "emily",
       "Model output 'logits_last/kv_k/kv_v' missing or has unexpected type"},
      {"decode without logits", [](auto& t) { t.decodeLacksLogits_ = true; }, 1, "emily",
       "Model output 'logits' missing or has unexpected type"},
      {"only text tokens",
       [](auto& t) {
         // Token 3 is text. It wins while the end token is barred, then the end token stops the
         // run, which leaves 51 tokens without a single code.
         t.prefillLogits_ = logitsFavouring(kEnd, 3);
         t.stepLogits_ = [](std::int64_t) { return logitsFavouring(kEnd, 3); };
       },
       1, "emily", "The language model produced no speech tokens"},
      {"codec without audio", [](auto& t) { t.codecLacksAudio_ = true; }, 1, "emily",
       "Model output 'audio' missing or has unexpected type"},
  };
  for (const auto& c : cases) {
    NeuTtsSynthesisTest& self = *this;
    // Each case starts from the working script again, since the one before it may have altered
    // these fields.
    prefillLogits_ = logitsFavouring(kEnd, kBase + 5);
    stepLogits_ = [](std::int64_t) { return logitsFavouring(kEnd, kBase + 6); };
    dropFromPrefill_.clear();
    decodeLacksLogits_ = codecLacksAudio_ = false;
    steps_.clear();
    c.arrange(self);
    try {
      run(c.topK, c.speaker);
      ADD_FAILURE() << c.name;
    } catch (const NeuTtsError& error) {
      EXPECT_STREQ(error.what(), c.message.c_str()) << c.name;
    }
  }
  // A speaker file that is missing, or holds a code outside the codebook; no model runs.
  codecLacksAudio_ = false;
  steps_.clear();
  // "sophie" is a known speaker but has no file in this folder, so the system's read error comes
  // through and not a NeuTtsError.
  EXPECT_THROW(run(1, "sophie"), platform::PosixError);
  testing_support::writeFile(folder_ / "samples/steven.json", R"({"codes": [70000], "text": "a"})");
  try {
    run(1, "steven");
    ADD_FAILURE();
  } catch (const NeuTtsError& error) {
    EXPECT_EQ(error.kind(), NeuTtsError::Kind::invalidSpeakerReference);
  }
  // Decode records each call here, so an empty list shows that neither speaker got as far as
  // decoding.
  EXPECT_TRUE(steps_.empty());
}

}  // namespace
}  // namespace rivulet
