// The NeuTTS decode step on our kernels against the decode model it replaces, on a small
// random backbone of the converter's form (two layers, four query heads over two key-value
// heads, rotary positions, biases on q, k and v): in float32 the same tokens for the same
// seed, whether the prompt runs step by step or its caches come from a prefill; in int8 the
// logits within the stated tolerance of float32's and the same greedy choice wherever
// float32's is clear of it; a converted decode model's tensors taken, another model's not.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "Rivulet/tts/neutts/NeuTtsBackbone.hpp"
#include "Rivulet/tts/neutts/NeuTtsError.hpp"
#include "Rivulet/tts/neutts/NeuTtsSynthesizer.hpp"
#include "platform/ml/Model.hpp"
#include "tests/Rivulet/tts/neutts/support/DecodeStepSource.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/TorchScriptModelBuilder.hpp"

namespace rivulet {
namespace {

using platform::MultiArray;
using platform::MultiArrayDataType;
using platform::StepPrecision;
using Ids = std::vector<std::int64_t>;

// Four heads over a hidden size of 64 give 16 values a head, and the two key-value heads together
// 32. Context and theta are not set here and keep the struct's defaults.
constexpr NeuTtsBackboneGeometry kGeometry{
    .vocab = 64, .hidden = 64, .layers = 2, .heads = 4, .keyValueHeads = 2, .intermediate = 96};
// Must stay hidden / heads, here 64 / 4: it is a literal and does not follow kGeometry.
constexpr std::int64_t kHeadSize = 16;
// One layer's keys, or its values, for the whole context: 2 key-value heads * 2048 positions * 16
// = 65536 floats.
constexpr std::int64_t kLayerCacheValues = 2 * 2048 * kHeadSize;
// The last id of the vocabulary, so the random logits can draw it like any other token and end a
// generation early.
constexpr std::int64_t kEndId = 63;

// The converter's decode step for kGeometry, its weights stacked by layer.
const std::string kDecodeSource = neutts_testing::decodeStepSource({.vocab = kGeometry.vocab,
                                                                    .layers = kGeometry.layers,
                                                                    .sets = kGeometry.layers,
                                                                    .heads = kGeometry.heads,
                                                                    .keyValueHeads = kGeometry.keyValueHeads,
                                                                    .headSize = kHeadSize,
                                                                    .context = 2048});

// Takes its draws from the caller's generator, so the order of the calls decides which numbers
// each tensor gets. The distribution is new on every call and carries nothing over from the one
// before.
std::vector<float> randomValues(std::int64_t count, float spread, float offset, std::mt19937& random) {
  std::normal_distribution<float> normal(0.0F, spread);
  std::vector<float> values(static_cast<std::size_t>(count));
  for (float& value : values) value = offset + normal(random);
  return values;
}

// The count is not checked against the shape: the caller must pass exactly as many values as the
// shape holds, such as 4096 for {64, 64}.
MultiArray arrayOf(const std::vector<float>& values, std::vector<std::int64_t> shape) {
  MultiArray array(std::move(shape), MultiArrayDataType::float32);
  std::copy(values.begin(), values.end(), array.data<float>());
  return array;
}

// One layer's weights one after another, as the source reads them.
template <typename Member>
MultiArray stacked(const NeuTtsBackboneWeights& weights, Member member, std::vector<std::int64_t> shape) {
  std::vector<float> values;
  for (const auto& layer : weights.layers)
    values.insert(values.end(), ((*layer).*member).begin(), ((*layer).*member).end());
  // The layer count goes in front: two layers of {64, 64} become {2, 64, 64} with 8192 values,
  // layer 0 first.
  shape.insert(shape.begin(), kGeometry.layers);
  return arrayOf(values, shape);
}

// The fixed seed makes every run test the same backbone. A draw added, removed or moved changes
// all the weights after it, and with them the logits on which the tests' tolerances and minimum
// counts are judged.
NeuTtsBackboneWeights randomWeights() {
  std::mt19937 random(11);
  const NeuTtsBackboneGeometry& g = kGeometry;
  const std::int64_t kv = g.keyValueHeads * kHeadSize;
  // 1 / sqrt(64) = 0.125: a sum over 64 inputs then keeps roughly the scale of one input, so
  // activations neither blow up nor fade from layer to layer.
  const float wide = 1.0F / std::sqrt(static_cast<float>(g.hidden));
  // Braced initializers are evaluated in the order written, so embed, norm and head draw from the
  // generator in that order, before any layer does.
  NeuTtsBackboneWeights weights{.geometry = g,
                                .embed = randomValues(g.vocab * g.hidden, 1.0F, 0, random),
                                .norm = randomValues(g.hidden, 0.1F, 1, random),
                                .head = randomValues(g.vocab * g.hidden, 0.5F, 0, random),
                                .layers = {}};
  for (std::int64_t layer = 0; layer < g.layers; ++layer) {
    auto w = std::make_shared<NeuTtsLayerWeights>();
    // Norm weights scatter around 1 rather than 0, so they scale their input by nearly one and do
    // not wipe it out.
    w->inputNorm = randomValues(g.hidden, 0.1F, 1, random);
    w->q = randomValues(g.hidden * g.hidden, wide, 0, random);
    w->qBias = randomValues(g.hidden, 0.1F, 0, random);
    w->k = randomValues(kv * g.hidden, wide, 0, random);
    w->kBias = randomValues(kv, 0.1F, 0, random);
    w->v = randomValues(kv * g.hidden, wide, 0, random);
    w->vBias = randomValues(kv, 0.1F, 0, random);
    w->o = randomValues(g.hidden * g.hidden, wide, 0, random);
    w->postNorm = randomValues(g.hidden, 0.1F, 1, random);
    w->gate = randomValues(g.intermediate * g.hidden, wide, 0, random);
    w->up = randomValues(g.intermediate * g.hidden, wide, 0, random);
    // This matrix sums over the 96 intermediate values, not the 64 hidden ones, hence its own
    // spread of about 0.102. The 96 has to follow kGeometry.intermediate.
    w->down = randomValues(g.hidden * g.intermediate, 1.0F / std::sqrt(96.0F), 0, random);
    weights.layers.push_back(std::move(w));
  }
  return weights;
}

// Built once and read by both the decode model and our backbones, so a difference in their logits
// cannot come from different weights.
const NeuTtsBackboneWeights& weights() {
  static const NeuTtsBackboneWeights shared = randomWeights();
  return shared;
}

// The folder is declared before the model because statics are destroyed in reverse: the model goes
// first and its files after it. Writing and loading happen once, on the first call; the tests'
// separate runs differ in the state they make from it.
std::shared_ptr<platform::Model> decodeModel() {
  static const testing_support::TemporaryDirectory base;
  static const std::shared_ptr<platform::Model> model = [] {
    const NeuTtsBackboneWeights& w = weights();
    const std::int64_t h = kGeometry.hidden, kv = 2 * kHeadSize, i = kGeometry.intermediate;
    platform::ModelDescription description{
        .inputs = {{"input_ids", MultiArrayDataType::int32, {1, 1}},
                   {"cur_len", MultiArrayDataType::int32, {1}}},
        .outputs = {{"logits", MultiArrayDataType::float32, {1, kGeometry.vocab}}}};
    // Gives kv_k_0, kv_v_0, kv_k_1 and kv_v_1, each a flat half-precision array of 65536 values.
    // The loop's 2 must match kGeometry.layers.
    for (int layer = 0; layer < 2; ++layer)
      for (const char* prefix : {"kv_k_", "kv_v_"})
        description.states.push_back(
            {prefix + std::to_string(layer), MultiArrayDataType::float16, {kLayerCacheValues}});
    using L = NeuTtsLayerWeights;
    // The attribute names are those the script looks up. Per-layer tensors go in stacked, while
    // embed, norm and head exist once and keep their plain shapes.
    const auto folder = testing_support::writeTorchScriptModel(
        base / "decode", {.source = kDecodeSource,
                          .description = description,
                          .attributes = {{"embed", arrayOf(w.embed, {kGeometry.vocab, h})},
                                         {"norm", arrayOf(w.norm, {h})},
                                         {"head", arrayOf(w.head, {kGeometry.vocab, h})},
                                         {"in_norm", stacked(w, &L::inputNorm, {h})},
                                         {"wq", stacked(w, &L::q, {h, h})},
                                         {"bq", stacked(w, &L::qBias, {h})},
                                         {"wk", stacked(w, &L::k, {kv, h})},
                                         {"bk", stacked(w, &L::kBias, {kv})},
                                         {"wv", stacked(w, &L::v, {kv, h})},
                                         {"bv", stacked(w, &L::vBias, {kv})},
                                         {"wo", stacked(w, &L::o, {h, h})},
                                         {"post_norm", stacked(w, &L::postNorm, {h})},
                                         {"gate", stacked(w, &L::gate, {i, h})},
                                         {"up", stacked(w, &L::up, {i, h})},
                                         {"down", stacked(w, &L::down, {h, i})}}});
    platform::ModelConfiguration configuration;
    configuration.threadCount = 2;
    return platform::Model::load(folder, configuration);
  }();
  return model;
}

// A synthesis's loop on one road: `step(token, position)` gives the next logits.
using Step = std::function<std::vector<float>(std::int64_t, std::int64_t)>;

// The decode model's road, its state fresh.
struct ModelRoad {
  // Members are initialized in declaration order: the state needs the model, and the input needs
  // both arrays, so neither may move above what it is built from.
  std::shared_ptr<platform::Model> model = decodeModel();
  std::unique_ptr<platform::ModelState> state = model->makeState();
  MultiArray token{{1, 1}, MultiArrayDataType::int32};
  MultiArray position{{1}, MultiArrayDataType::int32};
  platform::DictionaryFeatureProvider input{{{"input_ids", token}, {"cur_len", position}}};

  // One input serves all steps: the new id and position are written into the arrays it was built
  // from just before the prediction. The state advances with each call, so positions must be fed
  // in order.
  std::vector<float> operator()(std::int64_t id, std::int64_t at) {
    token.data<std::int32_t>()[0] = static_cast<std::int32_t>(id);
    position.data<std::int32_t>()[0] = static_cast<std::int32_t>(at);
    return NeuTtsSynthesizer::floatBuffer(*model->prediction(input, *state).featureValue("logits"));
  }
};

// The first call builds both backbones, whichever precision it asks for; later calls share them.
// They are const, and what changes during a run belongs to each NeuTtsBackboneStep.
std::shared_ptr<const NeuTtsBackbone> backbone(StepPrecision precision) {
  static const auto float32 = std::make_shared<const NeuTtsBackbone>(weights(), StepPrecision::float32);
  static const auto int8 = std::make_shared<const NeuTtsBackbone>(weights(), StepPrecision::int8);
  return precision == StepPrecision::float32 ? float32 : int8;
}

// Holds the step by reference, so the step must outlive the returned function. Copying the span
// into a vector gives both roads the same return type.
Step ourRoad(NeuTtsBackboneStep& step) {
  return [&step](std::int64_t id, std::int64_t at) {
    const std::span<const float> logits = step.run(id, at);
    return std::vector<float>(logits.begin(), logits.end());
  };
}

// The prompt run step by step: the last prompt token's logits.
std::vector<float> runPrompt(const Ids& prompt, const Step& step) {
  // Each step overwrites the logits of the one before, and an empty prompt returns none at all.
  std::vector<float> logits;
  for (std::size_t at = 0; at < prompt.size(); ++at) logits = step(prompt[at], static_cast<std::int64_t>(at));
  return logits;
}

TEST(NeuTtsBackboneTest, Float32GivesTheDecodeModelsTokensForTheSameSeed) {
  // A case starts in one of two ways: with a prompt and seededLength 0, or with an empty prompt
  // and the number of cache positions to take as already run.
  const struct {
    const char* name;
    Ids prompt;                 // run step by step, or
    std::int64_t seededLength;  // that many positions of a prefill's caches
    std::uint64_t seed;
    std::int64_t topK;
    float temperature;
  } cases[] = {
      {"short prompt, suggested sampling", {1, 2, 3}, 0, 1, 50, 1.0F},
      {"longer prompt, narrow and cool", {5, 9, 17, 33, 2, 40, 41, 7, 7, 12, 60, 3}, 0, 7, 5, 0.7F},
      {"one token", {0}, 0, 3, 50, 1.0F},
      {"greedy after prefill caches", {}, 1900, 5, 1, 1.0F},
      {"prefill caches, hot", {}, 300, 42, 50, 1.5F},
      {"prefill caches near the context's end", {}, 1990, 9, 20, 1.0F},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both roads are new for each case, since their caches would otherwise still hold the previous
    // case's keys and values.
    ModelRoad model;
    NeuTtsBackboneStep ours(backbone(StepPrecision::float32), 2);
    std::vector<float> first;
    std::int64_t promptLength = static_cast<std::int64_t>(c.prompt.size());
    if (c.seededLength > 0) {
      std::mt19937 random(static_cast<unsigned>(c.seed));
      // Both layers together: 2 * 65536 = 131072 values, for the keys and again for the values.
      const std::int64_t count = 2 * kLayerCacheValues;
      const std::vector<float> keys = randomValues(count, 1.0F, 0, random);
      const std::vector<float> values = randomValues(count, 1.0F, 0, random);
      // The random values fill all 2048 positions, not just the first seededLength, so a step that
      // looked past its own position would meet noise rather than harmless zeros.
      NeuTtsSynthesizer::seedState(*model.state, arrayOf(keys, {count}), arrayOf(values, {count}),
                                   {.layerCount = 2, .layerCacheValues = kLayerCacheValues});
      ours.seed(keys, values, c.seededLength);
      // Seeding caches yields no logits, so the ones to sample first are drawn here and handed to
      // both roads.
      first = randomValues(kGeometry.vocab, 2.0F, 0, random);
      promptLength = c.seededLength;
    } else {
      // std::ref is needed twice over: ModelRoad owns its state through a unique_ptr and cannot be
      // copied into a std::function, and generate below has to continue from the state this prompt
      // leaves.
      first = runPrompt(c.prompt, std::ref(model));
      const std::vector<float> ourFirst = runPrompt(c.prompt, ourRoad(ours));
      // Stops the case here on a size mismatch, before the loop below indexes both vectors.
      ASSERT_EQ(ourFirst.size(), first.size());
      // Sums in another order meet the half-precision cache: a key's rounding may go the other way.
      for (std::size_t i = 0; i < first.size(); ++i) ASSERT_NEAR(ourFirst[i], first[i], 1e-3F) << i;
    }
    // Both generations start from the same `first`, the decode model's, so the small difference
    // allowed above cannot change the first sampled token; later ones rest on each road's own
    // logits.
    const Ids expected = NeuTtsSynthesizer::generate(first, promptLength, kEndId, c.topK, c.temperature,
                                                     c.seed, std::ref(model));
    const Ids actual = NeuTtsSynthesizer::generate(first, promptLength, kEndId, c.topK, c.temperature, c.seed,
                                                   ourRoad(ours));
    // Guards against an early end id leaving almost nothing to compare. The tightest case still
    // has room: 2048 - 1990 = 58 positions.
    EXPECT_GE(expected.size(), 40U);
    EXPECT_EQ(actual, expected);
  }
}

TEST(NeuTtsBackboneTest, Int8LogitsStayWithinToleranceOfFloat32AndKeepClearGreedyChoices) {
  // Of the float32 logits' range: int8 weights per output and 8-bit activations per layer.
  constexpr float kTolerance = 0.03F;
  const Ids prompts[] = {{1, 2, 3}, {60, 61, 62, 0, 5}, {33}, {7, 7, 7, 7, 7, 7, 7, 7}};
  for (const Ids& prompt : prompts) {
    SCOPED_TRACE(::testing::PrintToString(prompt));
    NeuTtsBackboneStep exact(backbone(StepPrecision::float32), 2);
    NeuTtsBackboneStep quantized(backbone(StepPrecision::int8), 2);
    // Starts as the prompt and grows by one token a step once the prompt is used up.
    Ids tokens = prompt;
    std::int64_t clearChoices = 0;
    // The prompt, then float32's greedy tokens fed to both.
    for (std::int64_t at = 0; at < 40; ++at) {
      const std::span<const float> a = exact.run(tokens[static_cast<std::size_t>(at)], at);
      const std::vector<float> reference(a.begin(), a.end());
      const std::span<const float> b = quantized.run(tokens[static_cast<std::size_t>(at)], at);
      const auto [low, high] = std::minmax_element(reference.begin(), reference.end());
      // Scales with the logits: a range from -4 to 6 allows an error of 0.3.
      const float allowed = kTolerance * (*high - *low);
      float largestError = 0;
      for (std::size_t i = 0; i < reference.size(); ++i)
        largestError = std::max(largestError, std::fabs(b[i] - reference[i]));
      ASSERT_LE(largestError, allowed) << "position " << at;
      std::vector<float> sorted = reference;
      // Only the two largest are needed, in front and in descending order, to measure the lead of
      // the best choice.
      std::partial_sort(sorted.begin(), sorted.begin() + 2, sorted.end(), std::greater<>());
      const auto best = std::max_element(reference.begin(), reference.end()) - reference.begin();
      // Either logit may be off by `allowed`, so a lead can shrink by twice that. With 0.3
      // allowed, a lead of 0.7 keeps at least 0.1 and the choice must hold; a lead of 0.5 could
      // turn over and is not judged.
      if (sorted[0] - sorted[1] > 2 * allowed) {
        ++clearChoices;
        EXPECT_EQ(std::max_element(b.begin(), b.end()) - b.begin(), best) << "position " << at;
      }
      // With the prompt {1, 2, 3}, positions 0 and 1 add nothing, and position 2 adds the token
      // that position 3 reads.
      if (at + 1 >= static_cast<std::int64_t>(tokens.size())) tokens.push_back(best);
    }
    // Without enough clear leads among the 40 positions the greedy check would pass without having
    // tested much.
    EXPECT_GT(clearChoices, 10);
  }
}

TEST(NeuTtsBackboneTest, GivesTheSameLogitBitsOnOneTwoThreeAndFourThreads) {
  for (const StepPrecision precision : {StepPrecision::float32, StepPrecision::int8}) {
    SCOPED_TRACE(precision == StepPrecision::float32 ? "float32" : "int8");
    std::vector<std::vector<float>> byThreads;
    for (const int threads : {1, 2, 3, 4}) {
      // A new step for each thread count, so every run starts from empty caches at position 0.
      NeuTtsBackboneStep step(backbone(precision), threads);
      std::vector<float> all;
      for (std::int64_t at = 0; at < 12; ++at) {
        // Spreads the ids over the vocabulary: 0, 7, 14 up to 63 at position 9, then 70 % 64 = 6
        // and 13.
        const std::span<const float> logits = step.run((at * 7) % kGeometry.vocab, at);
        all.insert(all.end(), logits.begin(), logits.end());
      }
      byThreads.push_back(std::move(all));
    }
    // Entry 0 is the single-threaded run, the reference for the others; entry i ran on i + 1
    // threads.
    for (std::size_t i = 1; i < byThreads.size(); ++i)
      EXPECT_EQ(byThreads[i], byThreads[0]) << i + 1 << " threads";
  }
}

// The tensors a converted decode model holds, under the converter's names.
platform::ModelTensors convertedTensors() {
  const NeuTtsBackboneWeights& w = weights();
  platform::ModelTensors model;
  // Fills the single-precision values and leaves the last field, the double-precision ones, empty;
  // inv_freq below is the one tensor given both.
  const auto put = [&](const std::string& name, const std::vector<float>& values,
                       std::vector<std::int64_t> shape) {
    model.tensors[name] = {std::move(shape), values, {}};
  };
  put("embed", w.embed, {kGeometry.vocab, kGeometry.hidden});
  put("lm_head", w.head, {kGeometry.vocab, kGeometry.hidden});
  put("norm", w.norm, {kGeometry.hidden});
  std::vector<double> inverse;
  // Eight rotary frequencies, 1e6 to the power -i/8: 1 for i = 0, 0.001 for i = 4.
  for (int i = 0; i < kHeadSize / 2; ++i) inverse.push_back(1.0 / std::pow(1e6, i * 2.0 / kHeadSize));
  model.tensors["inv_freq"] = {{kHeadSize / 2}, std::vector<float>(inverse.begin(), inverse.end()), inverse};
  for (std::size_t index = 0; index < w.layers.size(); ++index) {
    const NeuTtsLayerWeights& l = *w.layers[index];
    const std::string p = "layers." + std::to_string(index) + ".";
    const std::int64_t h = kGeometry.hidden, kv = 2 * kHeadSize, i = kGeometry.intermediate;
    put(p + "input_norm", l.inputNorm, {h});
    put(p + "q.weight", l.q, {h, h});
    put(p + "q.bias", l.qBias, {h});
    put(p + "k.weight", l.k, {kv, h});
    put(p + "k.bias", l.kBias, {kv});
    put(p + "v.weight", l.v, {kv, h});
    put(p + "v.bias", l.vBias, {kv});
    put(p + "o.weight", l.o, {h, h});
    put(p + "post_norm", l.postNorm, {h});
    put(p + "gate.weight", l.gate, {i, h});
    put(p + "up.weight", l.up, {i, h});
    put(p + "down.weight", l.down, {h, i});
  }
  // Hidden size, layer count, intermediate size and theta are not among these numbers, so the
  // geometry the test expects has to be worked out from the tensors themselves.
  model.numbers = {{"heads", 4}, {"kv_heads", 2}, {"eps", 1e-6}, {"context", 2048}, {"vocab", 64}};
  return model;
}

// Two kinds of failure are kept apart: without the tensors that mark the form, the reader returns
// nothing, while a model that has them but lacks a layer's weights throws.
TEST(NeuTtsBackboneTest, TakesAConvertedDecodeModelsTensorsAndNoOtherModels) {
  const struct {
    const char* name;
    const char* removed;  // a tensor left out, or none
    bool recognized;
    bool throws;
  } cases[] = {
      {"the converter's tensors", nullptr, true, false},
      {"a model of another form: no embedding", "embed", false, false},
      {"a model of another form: no rotary table", "inv_freq", false, false},
      {"a converted model missing a layer's weights", "layers.1.up.weight", true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::ModelTensors model = convertedTensors();
    if (c.removed) model.tensors.erase(c.removed);
    // A throwing case ends here, so its `recognized` value is never read.
    if (c.throws) {
      EXPECT_THROW(NeuTtsBackboneWeights::fromDecodeModel(model), NeuTtsError);
      continue;
    }
    const std::optional<NeuTtsBackboneWeights> read = NeuTtsBackboneWeights::fromDecodeModel(model);
    // Has to be an ASSERT: the lines after it rely on the result being there when the case expects
    // it.
    ASSERT_EQ(read.has_value(), c.recognized);
    if (!read) continue;
    const NeuTtsBackboneGeometry& g = read->geometry;
    EXPECT_EQ(std::vector<std::int64_t>(
                  {g.vocab, g.hidden, g.layers, g.heads, g.keyValueHeads, g.intermediate, g.context}),
              std::vector<std::int64_t>({64, 64, 2, 4, 2, 96, 2048}));
    // One part in 1e12, finer than single precision resolves, so theta has to come from the
    // double-precision values of inv_freq.
    EXPECT_NEAR(g.theta, 1e6, 1e-6);
    // The same steps, bit for bit, as on the weights given directly.
    NeuTtsBackboneStep direct(backbone(StepPrecision::float32), 2);
    // Builds a separate backbone from the weights just read, not the shared one, so a tensor put
    // in the wrong place would show up in the logits.
    NeuTtsBackboneStep fromModel(std::make_shared<const NeuTtsBackbone>(*read, StepPrecision::float32), 2);
    for (std::int64_t at = 0; at < 5; ++at) {
      const std::span<const float> a = direct.run(at * 7, at);
      const std::vector<float> expected(a.begin(), a.end());
      const std::span<const float> b = fromModel.run(at * 7, at);
      EXPECT_EQ(std::vector<float>(b.begin(), b.end()), expected) << "position " << at;
    }
  }
}

}  // namespace
}  // namespace rivulet
