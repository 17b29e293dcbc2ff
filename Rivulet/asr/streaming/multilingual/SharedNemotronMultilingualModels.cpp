/*
 * Loads a model folder into one set that several recognizers can hold through shared pointers. The
 * metadata is read first, because the tokenizer at the end needs its language-tag ids; the models
 * come in between. Which optional models were found decides whether the folder offers a usable
 * decode path, so that check follows the loading. An error on the way throws, and the partly
 * filled set is released with the models it holds.
 */
#include "Rivulet/asr/streaming/multilingual/SharedNemotronMultilingualModels.hpp"

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "platform/ml/TemporaryCompiledModel.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;

// "<base>.mlmodelc" when present, else "<base>.mlpackage" compiled for this load (not kept);
// nothing when neither exists.
std::shared_ptr<platform::Model> loadOptional(const fs::path& folder, const std::string& base,
                                              const platform::ModelConfiguration& configuration,
                                              const FolderModelLoader& loader, const AppLogger& logger) {
  // With an error code, exists() reports a path it cannot examine as absent instead of throwing.
  std::error_code error;
  if (fs::exists(folder / (base + ".mlmodelc"), error)) {
    auto model = loader(folder / (base + ".mlmodelc"), configuration);
    logger.info("Loaded shared " + base + ".mlmodelc");
    return model;
  }
  if (!fs::exists(folder / (base + ".mlpackage"), error)) return nullptr;
  // A named object, so that it outlives the loader call that reads from its path.
  const platform::TemporaryCompiledModel compiled(folder / (base + ".mlpackage"));
  auto model = loader(compiled.path(), configuration);
  logger.info("Compiled + loaded shared " + base + ".mlpackage");
  return model;
}

}  // namespace

SharedNemotronMultilingualModels SharedNemotronMultilingualModels::preload(
    const fs::path& folder, const std::optional<platform::ModelConfiguration>& configuration,
    const FolderModelLoader& loader) {
  const AppLogger logger("NemotronMultilingualStreaming");
  SharedNemotronMultilingualModels set;
  set.mlConfiguration = configuration.value_or(
      MLModelConfigurationUtils::defaultConfiguration(platform::ComputeUnits::cpuAndNeuralEngine));
  logger.info("Preloading shared Nemotron multilingual models from " + folder.string() + "...");
  const fs::path metadata = folder / "metadata.json";
  if (!fs::exists(metadata))
    throw ASRError::processingFailed("metadata.json not found at " + metadata.string() + ".");
  set.config = NemotronMultilingualStreamingConfig::fromFile(metadata);
  logger.info("Loaded multilingual config: " + std::to_string(set.config.chunkMs) +
              "ms chunks, vocab=" + std::to_string(set.config.vocabSize) + ", " +
              std::to_string(set.config.numPrompts) + " prompts");
  // The encoder does not go through loadOptional() because its absence is an error, not a null
  // pointer. In the package branch the temporary lives until the end of the full expression, which
  // includes the loader call.
  std::error_code error;
  if (fs::exists(folder / "encoder.mlmodelc", error))
    set.encoder = loader(folder / "encoder.mlmodelc", set.mlConfiguration);
  else if (fs::exists(folder / "encoder.mlpackage", error))
    set.encoder =
        loader(platform::TemporaryCompiledModel(folder / "encoder.mlpackage").path(), set.mlConfiguration);
  else
    throw ASRError::processingFailed("Neither encoder.mlmodelc nor encoder.mlpackage found in " +
                                     folder.string());
  // Only the flag is kept here. A state object shared through the set would mix the audio of
  // separate streams.
  if (!set.encoder->modelDescription().states.empty()) {
    logger.info("Encoder has MLState \xE2\x80\x94 per-stream state will be allocated on consumer init");
    set.encoderIsStateful = true;
  }
  set.decoder = loadOptional(folder, "decoder", set.mlConfiguration, loader, logger);
  set.joint = loadOptional(folder, "joint", set.mlConfiguration, loader, logger);
  // The three fused variants are tried in order and at most one is loaded: with both
  // decoder_joint_argmax and decoder_joint in the folder, the second is never opened.
  set.decoderJointArgmax = loadOptional(folder, "decoder_joint_argmax", set.mlConfiguration, loader, logger);
  if (!set.decoderJointArgmax)
    set.decoderJointNoEncProj =
        loadOptional(folder, "decoder_joint_noencproj", set.mlConfiguration, loader, logger);
  if (!set.decoderJointArgmax && !set.decoderJointNoEncProj)
    set.decoderJoint = loadOptional(folder, "decoder_joint", set.mlConfiguration, loader, logger);
  // Only the batched joint gets this configuration; the other models use the common one.
  const platform::ModelConfiguration batched = StreamingNemotronMultilingualAsrManager::computeUnitOverride(
      "RIVULET_JOINT_BATCHED_CU", set.mlConfiguration, logger);
  set.jointNoEncProjBatched = loadOptional(folder, "joint_noencproj_batched", batched, loader, logger);

  // A bare decoder without its joint, or the reverse, does not count as a decode path, though it
  // does no harm beside a fused model.
  const bool fused = set.decoderJointArgmax || set.decoderJointNoEncProj || set.decoderJoint;
  const bool bare = set.decoder && set.joint;
  if (!fused && !bare)
    throw ASRError::processingFailed(
        "No decode path in " + folder.string() +
        ": provide a fused decoder_joint (B1/B3) or both bare decoder.mlmodelc + "
        "joint.mlmodelc.");
  // A folder with a fused model passes the check above, so the batched joint's need for both bare
  // models has to be tested separately.
  if (set.jointNoEncProjBatched && !bare)
    throw ASRError::processingFailed(
        "Speculative decoding asset joint_noencproj_batched present but bare decoder/joint missing "
        "\xE2\x80\x94 K=4 "
        "needs "
        "both. Either add them or remove the speculative-decoding asset.");
  if (!set.jointNoEncProjBatched && !set.decoder && !set.joint)
    logger.info("Lean B1 ship: bare decoder/joint omitted; using fused decode path only.");
  // Built last, so a bad tokenizer file is reported only after the models have loaded. The pointer
  // is to const because the recognizers share one instance.
  set.tokenizer = std::make_shared<const NemotronMultilingualTokenizer>(folder / "tokenizer.json",
                                                                        set.config.langTagTokenIds);
  logger.info("Shared models preload complete \xE2\x80\x94 ready for N consumers");
  return set;
}

}  // namespace rivulet
