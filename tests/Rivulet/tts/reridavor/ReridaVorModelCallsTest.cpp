// The per-frame model calls against scripted models: cache states from voice snapshots and
// their layouts, batched and per-token prefill, the flow-LM step's inputs by layout, the
// flow decoder's noise and output reading, and the Mimi decoder's carried state.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorFlow.hpp"
#include "Rivulet/tts/reridavor/ReridaVorKVCache.hpp"
#include "Rivulet/tts/reridavor/ReridaVorMimiDecoder.hpp"
#include "Rivulet/tts/reridavor/ReridaVorPrefill.hpp"
#include "tests/Rivulet/tts/reridavor/support/ReridaVorPackFixture.hpp"
#include "tests/support/TemporaryDirectory.hpp"
#include "tests/support/ml/FakeModel.hpp"

namespace rivulet {
namespace {

using platform::FeatureDictionary;
using platform::FeatureProvider;
using platform::MultiArray;
using platform::MultiArrayDataType;
using testing_support::FakeModel;
using testing_support::FakeModelState;

// Returns the payload of the expected error. The fallback text equals none of the expected
// messages, so a call that doesn't throw fails the caller's comparison. Exceptions of other types
// pass through and fail the test.
std::string processingMessage(const std::function<void()>& run) {
  try {
    run();
  } catch (const ReridaVORError& error) {
    EXPECT_EQ(error.kind(), ReridaVORError::Kind::processingFailed);
    return error.payload();
  }
  return "(no error)";
}

// Each layer holds 2 * seqLen * 1024 floats, the first half keys (1.0) and the second half values
// (2.0), so a test can tell which half a number came from. For seqLen 3 that is 6144 floats, 3072
// per half.
ReridaVorVoiceCacheSnapshot snapshot(int layers, std::int64_t seqLen) {
  ReridaVorVoiceCacheSnapshot result;
  result.cacheSeqLen = seqLen;
  for (int i = 0; i < layers; ++i) {
    std::vector<float> cache(static_cast<std::size_t>(2 * seqLen * 1024));
    for (std::size_t j = 0; j < cache.size(); ++j) cache[j] = j < cache.size() / 2 ? 1.0F : 2.0F;
    // Positions start at 7, unlike the sequence lengths used here, so a position taken from seqLen
    // would be noticed.
    result.layers.push_back({std::move(cache), 7 + i});
  }
  return result;
}

// Layer outputs named as key discovery would find them, echoing the state with positions
// advanced by `advance`.
FeatureDictionary echoLayers(const FeatureProvider& input, const ReridaVorLayerKeys& keys, float advance) {
  FeatureDictionary out;
  for (std::size_t i = 0; i < keys.cacheKeys.size(); ++i) {
    const std::string index = std::to_string(i);
    // The combined layout feeds "cache0" and the split one "k_cache0"; trying both lets one helper
    // serve either layout.
    auto cache = input.featureValue("cache" + index);
    if (!cache) cache = input.featureValue("k_cache" + index);
    out[keys.cacheKeys[i]] = *cache;
    if (keys.vCacheKeys) out[(*keys.vCacheKeys)[i]] = *input.featureValue("v_cache" + index);
    // The position is advanced on a copy, because writing to the input array could change the
    // caller's state behind its back and hide a missing write-back.
    MultiArray position = input.featureValue("position" + index)->copy();
    position.setValue(0, position.value(0) + advance);
    out[keys.positionKeys[i]] = position;
  }
  return out;
}

// Leaving vCacheKeys unset is what marks the combined layout. The transformer and eos keys are
// unset too, so a flow-LM test has to add them.
ReridaVorLayerKeys combinedKeys(int layers) {
  ReridaVorLayerKeys keys;
  for (int i = 0; i < layers; ++i) {
    keys.cacheKeys.push_back("new_cache_" + std::to_string(2 * i + 1) + "_k");
    keys.positionKeys.push_back("pos_" + std::to_string(i));
  }
  return keys;
}

TEST(ReridaVorKVCacheTest, SnapshotsFillTheirLayoutAndAreCheckedAgainstTheModel) {
  const ReridaVorKVCacheState combined = ReridaVorKVCache::fromSnapshot(snapshot(2, 3), 2, false);
  ASSERT_EQ(combined.caches.size(), 2U);
  EXPECT_FALSE(combined.vCaches.has_value());
  EXPECT_EQ(combined.caches[1].shape(), (std::vector<std::int64_t>{2, 1, 512, 16, 64}));
  // Index 3071 is the last key float of the three stored positions; the next one, 3072, is already
  // zero padding up to the capacity of 512.
  EXPECT_EQ(combined.caches[1].value(3 * 1024 - 1), 1.0);
  EXPECT_EQ(combined.caches[1].value(3 * 1024), 0.0);
  // The value half starts at 512 * 1024 = 524288 in the full-size array, not at 3072 as in the
  // snapshot. Copying the snapshot as one block would put the values in the wrong place.
  EXPECT_EQ(combined.caches[1].value(524288), 2.0);
  // Layer 1 was stored with position 7 + 1.
  EXPECT_EQ(combined.positions[1].value(0), 8.0);

  const ReridaVorKVCacheState split = ReridaVorKVCache::fromSnapshot(snapshot(1, 3), 1, true);
  ASSERT_TRUE(split.vCaches.has_value());
  EXPECT_EQ((*split.vCaches)[0].value(0), 2.0);
  EXPECT_EQ(split.caches[0].value(0), 1.0);

  // One float short of 2 * 3 * 1024 = 6144, and in the second layer, so the check has to look past
  // the first.
  ReridaVorVoiceCacheSnapshot shortLayer = snapshot(2, 3);
  shortLayer.layers[1].cache.pop_back();
  struct Case {
    ReridaVorVoiceCacheSnapshot snapshot;
    std::int64_t layers;
    std::string message;
  };
  const Case cases[] = {
      {snapshot(2, 3), 6, "voice snapshot layer count 2 != model layer count 6"},
      {snapshot(1, 513), 1, "voice snapshot seqLen 513 exceeds model capacity 512"},
      {shortLayer, 2, "voice snapshot layer 1 has 6143 floats, expected 6144"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(processingMessage([&] { ReridaVorKVCache::fromSnapshot(c.snapshot, c.layers, false); }),
              c.message);
  }
  // A snapshot that exactly fills the capacity is still accepted; 513 above is the first length
  // refused.
  EXPECT_NO_THROW(ReridaVorKVCache::fromSnapshot(snapshot(1, 512), 1, false));

  // A clone owns its arrays: a write into one is not seen by the other.
  ReridaVorKVCacheState copy = ReridaVorKVCache::clone(combined);
  copy.caches[0].setValue(0, 9.0);
  EXPECT_EQ(combined.caches[0].value(0), 1.0);
}

TEST(ReridaVorPrefillTest, BatchesConditioningBy256AndChecksTheVoicePrompt) {
  const ReridaVorLayerKeys keys = combinedKeys(1);
  std::vector<float> validLengths;
  std::vector<float> lastBatchTail;
  FakeModel prefill({}, [&](const FeatureProvider& input, FakeModelState*) {
    validLengths.push_back(static_cast<float>(input.featureValue("valid_len")->value(0)));
    const MultiArray conditioning = *input.featureValue("conditioning");
    // Token 43 is the last valid one of the second batch and token 44 the first padded one. Each
    // call overwrites the pair, so only the final batch is left to compare.
    lastBatchTail = {static_cast<float>(conditioning.value(43 * 1024)),
                     static_cast<float>(conditioning.value(44 * 1024))};
    // Positions advance by the valid length and not by the batch size of 256, as the padding must
    // not count.
    return echoLayers(input, keys, validLengths.back());
  });
  ReridaVorKVCacheState state = ReridaVorKVCache::empty(1, false);
  const std::vector<float> flat(300 * 1024, 0.5F);
  ReridaVorPrefill::runCondPrefill(flat, 300, state, prefill, keys);
  EXPECT_EQ(validLengths, (std::vector<float>{256, 44}));
  EXPECT_EQ(lastBatchTail, (std::vector<float>{0.5F, 0.0F}));
  // 256 + 44: the second batch has to start from the positions the first one returned, otherwise
  // this would be 44.
  EXPECT_EQ(state.positions[0].value(0), 300.0);

  // Batched only with prefill keys; otherwise one cond_step call per token.
  FakeModel step(
      {}, [&](const FeatureProvider& input, FakeModelState*) { return echoLayers(input, keys, 1.0F); });
  const std::optional<ReridaVorLayerKeys> noPrefillKeys;
  // The same fake fills both model slots, so its prediction count covers every call, whichever
  // slot is used.
  const ReridaVorPrefill::Models perToken{step, keys, step, noPrefillKeys, true};
  ReridaVorVoiceData cloned{std::vector<float>(2 * 1024, 0.1F), 2, std::nullopt};
  const std::vector<std::vector<float>> text(3, std::vector<float>(1024, 0.2F));
  const std::optional<std::vector<float>> bos(std::vector<float>(1024, 0.3F));
  const ReridaVorKVCacheState conditioned = ReridaVorPrefill::prefill(cloned, text, bos, perToken);
  EXPECT_EQ(step.predictionCount(), 6);  // BOS, two voice frames, three text tokens
  EXPECT_EQ(conditioned.positions[0].value(0), 6.0);

  struct Case {
    ReridaVorVoiceData voice;
    std::optional<std::vector<float>> bos;
    std::string message;
  };
  // Each case breaks one requirement: no BOS row, a row of 1023 floats, and a voice that claims
  // two frames (2 * 1024 = 2048 floats) but holds 1024. The last one passes a valid row, so that
  // only the voice can be at fault.
  const Case cases[] = {
      {cloned, std::nullopt,
       "ReridaVOR v1 cloned-voice prefill requires bos_before_voice constant. Re-download the language pack "
       "to get "
       "constants_bin/bos_before_voice.bin."},
      {cloned, std::vector<float>(1023), "bos_before_voice has 1023 floats, expected 1024"},
      {ReridaVorVoiceData{std::vector<float>(1024), 2, std::nullopt}, bos,
       "voice prompt holds 1024 floats, expected 2048"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(processingMessage([&] { ReridaVorPrefill::prefill(c.voice, {}, c.bos, perToken); }), c.message);
  }
  // A snapshot voice needs no BOS-before-voice constant.
  ReridaVorVoiceData stored{{}, 0, snapshot(1, 2)};
  EXPECT_NO_THROW(ReridaVorPrefill::prefill(stored, {}, std::nullopt, perToken));
}

TEST(ReridaVorFlowTest, TheStepFeedsTheBosEmbeddingOnlyToTheCombinedLayout) {
  for (const bool split : {false, true}) {
    // The fixed names already include the transformer and eos outputs; the combined keys get
    // theirs just below.
    ReridaVorLayerKeys keys =
        split ? ReridaVorLayerKeys::aneKeys(1, ReridaVorLayerKeys::ModelKind::flowlm) : combinedKeys(1);
    if (!split) {
      keys.transformerOut = "hidden";
      keys.eosLogit = "eos";
    }
    bool sawBos = false;
    // The lambda reads keys by reference on each call, so it must not run once eosLogit has been
    // reset below.
    FakeModel model({}, [&](const FeatureProvider& input, FakeModelState*) {
      sawBos = input.featureValue("bos_emb").has_value();
      FeatureDictionary out = echoLayers(input, keys, 1.0F);
      // 0.25 is exact in half precision, so the converted value can be compared without a
      // tolerance.
      MultiArray hidden({1, 1, 1024}, MultiArrayDataType::float16);
      hidden.fill(0.25);
      out[*keys.transformerOut] = hidden;
      MultiArray eos({1, 1, 1}, MultiArrayDataType::float32);
      eos.fill(-3.5);
      out[*keys.eosLogit] = eos;
      return out;
    });
    ReridaVorKVCacheState state = ReridaVorKVCache::empty(1, split);
    const MultiArray sequence({1, 1, 32}, MultiArrayDataType::float32);
    const MultiArray bos({32}, MultiArrayDataType::float32);
    const auto output = ReridaVorFlow::runFlowLMStep(sequence, bos, state, model, keys);
    EXPECT_EQ(sawBos, !split);
    // A half-precision output is converted, not read as single-precision bytes.
    EXPECT_EQ(output.transformerOut.size(), 1024U);
    EXPECT_EQ(output.transformerOut[1023], 0.25F);
    EXPECT_EQ(output.eosLogit, -3.5F);
    // The step writes the returned positions back into the caller's state, ready for the next
    // frame.
    EXPECT_EQ(state.positions[0].value(0), 1.0);

    keys.eosLogit.reset();
    EXPECT_EQ(processingMessage([&] { ReridaVorFlow::runFlowLMStep(sequence, bos, state, model, keys); }),
              "flowlm_step layer keys missing transformer/eos outputs");
    // Still one call: the missing key is noticed before the model runs, so the failed step costs
    // no prediction.
    EXPECT_EQ(model.predictionCount(), 1);
  }
}

TEST(ReridaVorFlowTest, TheDecoderGetsSeededNoiseAndItsOutputIsCheckedForSize) {
  std::vector<double> noiseSeen;
  // Captured by reference, so changing it later makes the same fake return an output of the wrong
  // size.
  std::int64_t outputValues = 32;
  FakeModel decoder({}, [&](const FeatureProvider& input, FakeModelState*) {
    const MultiArray noise = *input.featureValue("latent_init");
    noiseSeen.assign(static_cast<std::size_t>(noise.count()), 0.0);
    for (std::int64_t i = 0; i < noise.count(); ++i) noiseSeen[static_cast<std::size_t>(i)] = noise.value(i);
    MultiArray latent({1, outputValues}, MultiArrayDataType::float16);
    latent.fill(0.5);
    // The output's name is not one the decoder could expect; a model's single output is accepted
    // under any name.
    return FeatureDictionary{{"only_output", latent}};
  });
  const std::vector<float> hidden(1024, 0.0F);
  SeededRNG rng(11);
  const std::vector<float> latent = ReridaVorFlow::flowDecode(hidden, 0.7F, decoder, rng);
  EXPECT_EQ(latent, std::vector<float>(32, 0.5F));
  SeededRNG reference(11);
  // A second generator with the same seed, scale and count gives the noise the model must have
  // received, in the same order.
  const std::vector<float> expected = reference.gaussianNoise(0.7F, 32);
  ASSERT_EQ(noiseSeen.size(), 32U);
  // Widening a float to double is exact, so strict equality holds here.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(noiseSeen[i], expected[i]);
  // Equal generators afterwards mean that decoding drew exactly these 32 values from the caller's
  // generator, not from a copy. An extra draw would shift the noise of every later frame.
  EXPECT_EQ(rng, reference);

  outputValues = 16;
  EXPECT_EQ(processingMessage([&] { ReridaVorFlow::flowDecode(hidden, 0.7F, decoder, rng); }),
            "flow decoder latent_final output holds 16 values, expected 32");
}

TEST(ReridaVorMimiDecoderTest, CarriesStateFromFrameToFrameAndLoadsOnlyExactInitialFiles) {
  testing_support::TemporaryDirectory dir;
  ReridaVorMimiKeys keys;
  keys.audioOutput = "audio";
  // Only conv0_prev is carried between frames, so the fake needs to return just var_3; the other
  // two tensors are there for the loading checks.
  keys.stateMapping = {{"conv0_prev", "var_3"}};
  keys.stateShapes = {{"conv0_prev", {1, 2}}, {"attn0_cache", {1, 3}}, {"empty_state", {0, 4}}};
  const auto folder = dir / "constants_bin" / "mimi_init_state";
  reridavor_testing::writeBytes(folder / "conv0_prev.bin", reridavor_testing::floatBytes({4.0F, 5.0F}));
  reridavor_testing::writeBytes(folder / "attn0_cache.bin", reridavor_testing::floatBytes({1.0F, 2.0F}));
  ReridaVorMimiState state = ReridaVorMimiDecoder::loadInitialState(dir.path(), keys);
  EXPECT_EQ(state.tensors.at("conv0_prev").value(1), 5.0);
  EXPECT_EQ(state.tensors.at("attn0_cache").value(0), 0.0);  // one float short: ignored
  // A dimension of zero gives a tensor without elements, but the entry must still exist.
  EXPECT_EQ(state.tensors.at("empty_state").count(), 0);

  // Captured by reference and switched before the second frame, so both half- and single-precision
  // audio are read.
  MultiArrayDataType audioType = MultiArrayDataType::float16;
  FakeModel decoder({}, [&](const FeatureProvider& input, FakeModelState*) {
    const MultiArray previous = *input.featureValue("conv0_prev");
    MultiArray audio({1, 1, 1920}, audioType);
    // The audio depends on the carried state: the first frame gives 4.0 + 0.5 = 4.5 and, after the
    // state is raised by one, the second gives 5.5.
    audio.fill(previous.value(0) + input.featureValue("latent")->value(0));
    // Adding one to a copy leaves the input tensor as it was, which the replay from a saved state
    // depends on.
    MultiArray next = previous.copy();
    next.setValue(0, previous.value(0) + 1.0);
    return FeatureDictionary{{"audio", audio}, {"var_3", next}};
  });
  const std::vector<float> latent(32, 0.5F);
  EXPECT_EQ(ReridaVorMimiDecoder::decode(latent, state, decoder, keys), std::vector<float>(1920, 4.5F));
  // Replaying from this saved state must give 5.5 again. If the second decode wrote into shared
  // tensors instead of replacing them, the replay would start from 6.0 and give 6.5.
  const ReridaVorMimiState afterFirst = state;
  audioType = MultiArrayDataType::float32;
  EXPECT_EQ(ReridaVorMimiDecoder::decode(latent, state, decoder, keys), std::vector<float>(1920, 5.5F));
  ReridaVorMimiState replay = afterFirst;
  EXPECT_EQ(ReridaVorMimiDecoder::decode(latent, replay, decoder, keys), std::vector<float>(1920, 5.5F));

  ReridaVorMimiState missing;
  EXPECT_EQ(processingMessage([&] { ReridaVorMimiDecoder::decode(latent, missing, decoder, keys); }),
            "Mimi state missing tensor 'conv0_prev'");
  // Two frames and the replay; the call with the missing tensor fails before it reaches the model.
  EXPECT_EQ(decoder.predictionCount(), 3);
}

}  // namespace
}  // namespace rivulet
