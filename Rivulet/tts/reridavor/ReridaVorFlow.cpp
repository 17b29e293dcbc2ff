/*
 * Makes one latent frame from two model predictions that the caller runs in turn. The step call
 * reads the caches in `state`, writes the new ones back and returns a hidden vector with an
 * end-of-speech logit; the caller looks at the logit before it spends noise on the decode call.
 * The latent that comes out is the next step's `sequence`, so the steps of one chunk must run in
 * order on the same state.
 */
#include "Rivulet/tts/reridavor/ReridaVorFlow.hpp"

#include "Rivulet/tts/reridavor/ReridaVORError.hpp"
#include "Rivulet/tts/reridavor/ReridaVorConstants.hpp"
#include "Rivulet/tts/reridavor/detail/ReridaVorArrays.hpp"

namespace rivulet::ReridaVorFlow {

StepOutput runFlowLMStep(const platform::MultiArray& sequence, const platform::MultiArray& bosEmb,
                         ReridaVorKVCacheState& state, platform::Model& model,
                         const ReridaVorLayerKeys& keys) {
  if (!keys.transformerOut || !keys.eosLogit) {
    throw ReridaVORError::processingFailed("flowlm_step layer keys missing transformer/eos outputs");
  }
  platform::FeatureDictionary inputs{{"sequence", sequence}};
  // A split-layout model gets no "bos_emb"; the frame generator passes it the BOS embedding as the
  // first `sequence` instead.
  if (!keys.vCacheKeys) inputs.emplace("bos_emb", bosEmb);
  // The smaller count keeps the indexing inside `state.caches`. A state with fewer layers than the
  // keys is still refused, by extractCacheOutputs after the prediction.
  ReridaVorKVCache::addCacheInputs(inputs, state, std::min(keys.cacheKeys.size(), state.caches.size()));
  const platform::DictionaryFeatureProvider outputs =
      model.prediction(platform::DictionaryFeatureProvider(inputs));

  const auto hidden = outputs.featureValue(*keys.transformerOut);
  if (!hidden) throw ReridaVORError::processingFailed("Missing flowlm_step transformer output");
  const auto eos = outputs.featureValue(*keys.eosLogit);
  if (!eos) throw ReridaVORError::processingFailed("Missing flowlm_step EOS logit");
  StepOutput step;
  step.transformerOut =
      detail::readFloats(*hidden, ReridaVorConstants::transformerDim, "flowlm_step transformer output");
  step.eosLogit = detail::readFloats(*eos, 1, "flowlm_step EOS logit")[0];
  // Comes last, so a missing hidden output or logit throws while the caches are still the old
  // ones.
  ReridaVorKVCache::extractCacheOutputs(outputs, state, keys, "flowlm_step");
  return step;
}

std::vector<float> flowDecode(const std::vector<float>& transformerOut, float temperature,
                              platform::Model& model, SeededRNG& rng) {
  const std::vector<float> noise = rng.gaussianNoise(temperature, ReridaVorConstants::latentDim);
  if (transformerOut.size() < static_cast<std::size_t>(ReridaVorConstants::transformerDim)) {
    throw ReridaVORError::processingFailed("flow decoder input holds " +
                                           std::to_string(transformerOut.size()) + " values, expected 1024");
  }
  const platform::FeatureDictionary inputs{
      {"transformer_out", detail::floatArray({1, ReridaVorConstants::transformerDim}, transformerOut)},
      {"latent_init", detail::floatArray({1, ReridaVorConstants::latentDim}, noise)},
  };
  const platform::DictionaryFeatureProvider outputs =
      model.prediction(platform::DictionaryFeatureProvider(inputs));
  const std::set<std::string> names = outputs.featureNames();
  // Without a "latent_final" output, the alphabetically first name is taken, since std::set is
  // sorted.
  const std::string name =
      names.contains("latent_final") ? "latent_final" : (names.empty() ? "" : *names.begin());
  const auto latent = outputs.featureValue(name);
  if (!latent) throw ReridaVORError::processingFailed("Missing fused flow decoder latent_final output");
  return detail::readFloats(*latent, ReridaVorConstants::latentDim, "flow decoder latent_final output");
}

}  // namespace rivulet::ReridaVorFlow
