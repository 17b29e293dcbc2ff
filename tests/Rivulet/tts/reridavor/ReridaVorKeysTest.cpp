// Output-name discovery of the language models and the Mimi decoder: ordering by the numbers
// in the names, the count checks and their messages, the fixed Neural-Engine names, and the
// pairing of decoder state inputs with outputs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVorLayerKeys.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiKeys.hpp"

namespace rivulet {
namespace {

using Shape = std::vector<std::int64_t>;
using Kind = ReridaVorLayerKeys::ModelKind;
// Discovery goes by the whole shape: the output named "ignored_cache" differs from this only in
// its last dimension, 32 for 64, and is expected to be left out.
const Shape kCache{2, 1, 512, 16, 64};

platform::FeatureDescription feature(const std::string& name, Shape shape) {
  return {name, platform::MultiArrayDataType::float32, std::move(shape)};
}

// Only the outputs are filled, because the layer-key tests give discovery nothing else to go on;
// the inputs stay empty.
platform::ModelDescription outputs(const std::vector<platform::FeatureDescription>& features) {
  platform::ModelDescription description;
  description.outputs = features;
  return description;
}

// `layers` caches "new_cache_<2i+1>_x" and positions "pos_<i>", plus whatever is added.
platform::ModelDescription layerModel(int caches, int positions,
                                      std::vector<platform::FeatureDescription> extra = {}) {
  // The extra features come first, so discovery can't rely on the caches standing at the front of
  // the list.
  std::vector<platform::FeatureDescription> features = std::move(extra);
  // Cache names carry odd numbers: i = 0, 1, 2 gives 1, 3, 5. This is the numbering that
  // cacheLayerIndex turns back into 0, 1, 2.
  for (int i = 0; i < caches; ++i)
    features.push_back(feature("new_cache_" + std::to_string(2 * i + 1) + "_x", kCache));
  for (int i = 0; i < positions; ++i) features.push_back(feature("pos_" + std::to_string(i), {1}));
  return outputs(features);
}

TEST(ReridaVorLayerKeysTest, NumbersInNamesOrderCachesAndPositions) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> trailing;
    std::optional<std::int64_t> layer;
  };
  // A trailing number must end the name, while a layer index needs text after its number, so no
  // name here has both. The index is (n - 1) / 2 in whole numbers: 1 and 2 give 0, 11 gives 5. The
  // last name's number lies beyond the int64 range and must give no value, not a wrapped one.
  const Case cases[] = {
      {"pos_10", 10, std::nullopt},
      {"position", std::nullopt, std::nullopt},
      {"007", 7, std::nullopt},
      {"new_cache_1_x", std::nullopt, 0},
      {"new_cache_2_x", std::nullopt, 0},
      {"new_cache_11_x", std::nullopt, 5},
      {"new_cache_7", 7, std::nullopt},
      {"new_cache__x", std::nullopt, std::nullopt},
      {"x99999999999999999999", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReridaVorLayerKeys::trailingNumber(c.name), c.trailing) << c.name;
    EXPECT_EQ(ReridaVorLayerKeys::cacheLayerIndex(c.name), c.layer) << c.name;
  }

  // The outputs are shuffled so that input order can't pass for sorted order. The two "ignored"
  // features have the wrong shape; counting either would break the balance of five caches and five
  // positions.
  const auto keys = ReridaVorLayerKeys::discover(
      outputs({feature("new_cache_3_x", kCache), feature("other_cache", kCache),
               feature("new_cache_11_x", kCache), feature("new_cache_9_x", kCache),
               feature("new_cache_1_x", kCache), feature("pos_10", {1}), feature("pos_2", {1}),
               feature("zeta", {1}), feature("pos_1", {1}), feature("alpha", {1}),
               feature("ignored_cache", {2, 1, 512, 16, 32}), feature("ignored_pos", {1, 1})}),
      Kind::cond, 5, "cond_prefill");
  // Layer indices 0, 1, 4 and 5 set the order, and gaps are allowed. Sorting by text would put
  // new_cache_11_x before new_cache_3_x. A cache without an index goes last.
  EXPECT_EQ(keys.cacheKeys, (std::vector<std::string>{"new_cache_1_x", "new_cache_3_x", "new_cache_9_x",
                                                      "new_cache_11_x", "other_cache"}));
  // Numbered positions come first by value, so 2 precedes 10; the unnumbered ones follow by name,
  // although zeta was given before alpha.
  EXPECT_EQ(keys.positionKeys, (std::vector<std::string>{"pos_1", "pos_2", "pos_10", "alpha", "zeta"}));
  EXPECT_FALSE(keys.vCacheKeys.has_value());
  EXPECT_FALSE(keys.transformerOut.has_value());
}

TEST(ReridaVorLayerKeysTest, DiscoveryChecksCountsAndTheFlowLMOutputsInOrder) {
  const auto hidden = feature("hidden", {1, 1, 1024});
  const auto eos = feature("eos", {1, 1, 1});
  struct Case {
    platform::ModelDescription model;
    Kind kind;
    std::int64_t layers;
    std::string name;
    std::string message;  // empty: succeeds
  };
  // The 5/4 model breaks both count rules, and its expected message shows that the cache count is
  // checked before the position count. The 6/5 model passes the first check and so reaches the
  // second. The flow-LM outputs are only required for Kind::flowlm: the model with just the hidden
  // output fails as flowlm and succeeds as cond.
  const Case cases[] = {
      {layerModel(6, 6), Kind::cond, 24, "cond_prefill",
       "ReridaVOR layer-key discovery on cond_prefill: expected 24 cache outputs, found 6"},
      {layerModel(5, 4), Kind::cond, 6, "cond_prefill",
       "ReridaVOR layer-key discovery on cond_prefill: expected 6 cache outputs, found 5"},
      {layerModel(6, 5), Kind::cond, 6, "cond_prefill",
       "ReridaVOR layer-key discovery on cond_prefill: 6 cache outputs but 5 position outputs"},
      {layerModel(6, 6, {hidden}), Kind::flowlm, 6, "flowlm_step",
       "ReridaVOR flowlm_step missing flowlm outputs (transformer=true, eos=false)"},
      {layerModel(6, 6, {eos}), Kind::flowlm, 6, "flowlm_step",
       "ReridaVOR flowlm_step missing flowlm outputs (transformer=false, eos=true)"},
      {layerModel(6, 6, {hidden}), Kind::cond, 6, "cond_prefill", ""},
      {layerModel(6, 6, {hidden, eos}), Kind::flowlm, 6, "flowlm_step", ""},
  };
  for (const Case& c : cases) {
    try {
      const auto keys = ReridaVorLayerKeys::discover(c.model, c.kind, c.layers, c.name);
      // Reached only when discovery succeeds, so a case that expects a message fails here if
      // nothing is thrown.
      EXPECT_EQ(c.message, "") << "discovered";
      // The successful cond case does contain the hidden output, yet its key must stay unset: the
      // kind decides, not the presence of the output.
      EXPECT_EQ(keys.transformerOut.has_value(), c.kind == Kind::flowlm);
      EXPECT_EQ(keys.eosLogit.has_value(), c.kind == Kind::flowlm);
      if (c.kind == Kind::flowlm) {
        EXPECT_EQ(*keys.eosLogit, "eos");
      }
    } catch (const ReridaVorLayerKeys::DiscoveryError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

// No model description is passed in: the names follow from the layer count and the kind alone.
TEST(ReridaVorLayerKeysTest, NeuralEngineKeysAreFixed) {
  const auto flow = ReridaVorLayerKeys::aneKeys(3, Kind::flowlm);
  EXPECT_EQ(flow.cacheKeys, (std::vector<std::string>{"new_k_cache0", "new_k_cache1", "new_k_cache2"}));
  EXPECT_EQ(*flow.vCacheKeys, (std::vector<std::string>{"new_v_cache0", "new_v_cache1", "new_v_cache2"}));
  EXPECT_EQ(flow.positionKeys, (std::vector<std::string>{"new_position0", "new_position1", "new_position2"}));
  EXPECT_EQ(flow.transformerOut, "transformer_out");
  EXPECT_EQ(flow.eosLogit, "is_eos");
  // With zero layers the value-cache list must be present but empty, since its presence is what
  // marks the layout with separate key and value caches.
  const auto none = ReridaVorLayerKeys::aneKeys(0, Kind::flowlm);
  ASSERT_TRUE(none.vCacheKeys.has_value());
  EXPECT_TRUE(none.vCacheKeys->empty());
  EXPECT_FALSE(ReridaVorLayerKeys::aneKeys(2, Kind::cond).transformerOut.has_value());
}

platform::ModelDescription mimiModel(std::vector<platform::FeatureDescription> inputs,
                                     std::vector<platform::FeatureDescription> outs) {
  platform::ModelDescription description;
  description.inputs = std::move(inputs);
  description.outputs = std::move(outs);
  return description;
}

TEST(ReridaVorMimiKeysTest, PairsStateInputsByNameOrByShapeInCanonicalOrder) {
  using Pair = ReridaVorMimiKeys::StatePair;
  const Shape attn{2, 1, 8, 4};
  // The output shapes {9} and {7} disagree with the inputs on purpose: a shared name is enough for
  // a pair, whatever the shape. The mapping puts attn0_cache before conv0_prev although the inputs
  // come the other way round.
  const auto sameNames = ReridaVorMimiKeys::discover(
      mimiModel({feature("latent", {1, 32}), feature("conv0_prev", {1, 3}), feature("attn0_cache", attn)},
                {feature("conv0_prev", {9}), feature("audio", {1, 1, 1920}), feature("attn0_cache", {7})}));
  EXPECT_EQ(sameNames.audioOutput, "audio");
  EXPECT_EQ(sameNames.stateMapping,
            (std::vector<Pair>{{"attn0_cache", "attn0_cache"}, {"conv0_prev", "conv0_prev"}}));
  EXPECT_FALSE(sameNames.stateShapes.contains("latent"));

  const auto byShape =
      ReridaVorMimiKeys::discover(mimiModel({feature("latent", {1, 32}), feature("attn1_cache", attn),
                                             feature("attn0_cache", attn), feature("extra_state", {4})},
                                            {feature("var_12", attn), feature("out", {1, 1, 1920}),
                                             feature("var_7", attn), feature("spare", {4})}));
  // No names match, so shape decides, and equal shapes are paired in numeric order: var_7 goes to
  // attn0_cache, though var_12 is listed first. The extra_state input gets no pair even though
  // "spare" has its shape.
  EXPECT_EQ(byShape.stateMapping, (std::vector<Pair>{{"attn0_cache", "var_7"}, {"attn1_cache", "var_12"}}));
  // An input left out of the mapping still has its shape recorded, so stateShapes can hold more
  // names than stateMapping.
  EXPECT_EQ(byShape.stateShapes.at("extra_state"), Shape{4});
}

TEST(ReridaVorMimiKeysTest, FailsWithoutAudioOutputOrAMatchingStateOutput) {
  struct Case {
    platform::ModelDescription model;
    std::string message;
  };
  // In the first case the audio has 1920 values but only two dimensions, which is not accepted;
  // attn0_cache has no match either, so the audio check must come first. In the second,
  // attn0_cache takes var_1 and nothing is left for attn1_cache: an output serves one input only.
  const Case cases[] = {
      {mimiModel({feature("attn0_cache", {1, 2})}, {feature("audio", {1, 1920})}),
       "ReridaVOR Mimi decoder is missing a [1, 1, 1920] audio output"},
      {mimiModel({feature("latent", {1, 32}), feature("attn0_cache", {1, 2}), feature("attn1_cache", {1, 2})},
                 {feature("audio", {1, 1, 1920}), feature("var_1", {1, 2})}),
       "ReridaVOR Mimi decoder: no output of shape [1, 2] for state input 'attn1_cache'"},
  };
  for (const Case& c : cases) {
    try {
      ReridaVorMimiKeys::discover(c.model);
      ADD_FAILURE() << "discovered: " << c.message;
    } catch (const ReridaVorMimiKeys::DiscoveryError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

}  // namespace
}  // namespace rivulet
