// The multilingual recognizer's models: locating and compiling bundles, compute units from
// the environment, output backings, loading a folder, adopting a shared set and warming up.
#include <cctype>
#include <system_error>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/EncoderCacheManager.hpp"
#include "Rivulet/asr/streaming/detail/StreamingArrays.hpp"
#include "Rivulet/asr/streaming/multilingual/StreamingNemotronMultilingualAsrManager.hpp"
#include "Rivulet/asr/streaming/multilingual/detail/MultilingualSwitches.hpp"
#include "Rivulet/models/ModelNamesRecognition.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"
#include "platform/ml/ModelCompiler.hpp"

namespace rivulet {
namespace {

namespace fs = std::filesystem;
namespace names = ModelNames::NemotronMultilingualStreaming;

std::string uppered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

std::optional<platform::MultiArray> tryArray(std::vector<std::int64_t> shape,
                                             platform::MultiArrayDataType type) {
  try {
    return EncoderCacheManager::createZeroArray(shape, type);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace

fs::path StreamingNemotronMultilingualAsrManager::locateModelBundle(const fs::path& folder,
                                                                    const std::string& compiled,
                                                                    const std::string& uncompiled,
                                                                    const AppLogger& logger) {
  std::error_code error;
  if (fs::exists(folder / compiled, error)) return folder / compiled;
  const fs::path package = folder / uncompiled;
  if (!fs::exists(package, error))
    throw ASRError::processingFailed("Could not find " + compiled + " or " + uncompiled + " in " +
                                     folder.string());
  const fs::path cache = folder / (fs::path(compiled).stem().string() + ".mlmodelc");
  if (fs::exists(cache, error)) return cache;
  logger.info("Compiling " + uncompiled + " to .mlmodelc (first run only)...");
  const fs::path temporary = platform::compileModel(package);
  fs::remove_all(cache, error);
  if (!error) fs::rename(temporary, cache, error);
  if (!error) {
    fs::remove(temporary.parent_path(), error);  // the compiler's folder, empty now
    return cache;
  }
  logger.warning("Could not cache compiled model next to .mlpackage (" + error.message() +
                 "); using temp path.");
  return temporary;
}

std::optional<fs::path> StreamingNemotronMultilingualAsrManager::locateOptionalModelBundle(
    const fs::path& folder, const std::string& compiled, const std::string& uncompiled,
    const AppLogger& logger) {
  std::error_code error;
  if (!fs::exists(folder / compiled, error) && !fs::exists(folder / uncompiled, error)) return std::nullopt;
  return locateModelBundle(folder, compiled, uncompiled, logger);
}

platform::ModelConfiguration StreamingNemotronMultilingualAsrManager::computeUnitOverride(
    const std::string& name, const platform::ModelConfiguration& base, const AppLogger& logger) {
  const std::optional<std::string> value = detail::environmentValue(name.c_str());
  if (!value) return base;
  const std::string upper = uppered(*value);
  std::optional<platform::ComputeUnits> units;
  if (upper == "CPU" || upper == "CPU_ONLY")
    units = platform::ComputeUnits::cpuOnly;
  else if (upper == "CPU_AND_GPU")
    units = platform::ComputeUnits::cpuAndGPU;
  else if (upper == "ALL")
    units = platform::ComputeUnits::all;
  else if (upper == "CPU_AND_NE")
    units = platform::ComputeUnits::cpuAndNeuralEngine;
  if (!units) {
    logger.warning("Unknown value for " + name + ": " + upper + "; ignoring");
    return base;
  }
  platform::ModelConfiguration configuration;
  configuration.computeUnits = *units;
  logger.info(name + "=" + upper + " \xE2\x86\x92 " + platform::computeUnitsInUseName(*units));
  return configuration;
}

const std::set<std::string>& StreamingNemotronMultilingualAsrManager::loopbackOutputNames() {
  static const std::set<std::string> names{"h_out",          "c_out",         "cache_channel_out",
                                           "cache_time_out", "cache_len_out", "mel_cache_out"};
  return names;
}

std::optional<detail::PredictionOptions> StreamingNemotronMultilingualAsrManager::makePredictionOptions(
    const platform::Model* model) {
  if (!model) return std::nullopt;
  detail::PredictionOptions options;
  for (const platform::FeatureDescription& output : model->modelDescription().outputs) {
    if (loopbackOutputNames().count(output.name) || output.shape.empty()) continue;
    bool fixed = true;
    for (const std::int64_t dimension : output.shape) fixed = fixed && dimension > 0;
    if (!fixed) continue;
    if (auto array = tryArray(output.shape, output.type)) options.outputBackings.emplace(output.name, *array);
  }
  if (options.outputBackings.empty()) return std::nullopt;
  return options;
}

void StreamingNemotronMultilingualAsrManager::loadModels(const fs::path& folder) {
  platform::MutexLock lock(mutex_);
  loadFolder(folder);
}

void StreamingNemotronMultilingualAsrManager::makeMelExtractors() {
  melExtractor_.emplace(static_cast<int>(config_.melFeatures), 160);
  prefetchMelExtractor_.emplace(static_cast<int>(config_.melFeatures), 160);
}

void StreamingNemotronMultilingualAsrManager::loadFolder(const fs::path& folder) {
  logger_.info("Loading Nemotron multilingual CoreML models from " + folder.string() + "...");
  modelDirectory_ = folder;
  const fs::path metadata = folder / names::metadata;
  if (!fs::exists(metadata))
    throw ASRError::processingFailed("metadata.json not found at " + metadata.string() +
                                     ". The multilingual variant requires it for prompt_dictionary and "
                                     "lang_tag_token_ids.");
  config_ = NemotronMultilingualStreamingConfig::fromFile(metadata);
  stream_.lastToken = static_cast<std::int32_t>(config_.blankIdx);
  // The prompt follows the language already chosen, so what is reported is what is used.
  currentPromptId_ = static_cast<std::int32_t>(config_.promptId(currentLanguageCode_));
  logger_.info("Loaded multilingual config: " + std::to_string(config_.chunkMs) + "ms chunks, vocab=" +
               std::to_string(config_.vocabSize) + ", " + std::to_string(config_.numPrompts) +
               " prompts, default=" + std::to_string(config_.defaultPromptId));
  makeMelExtractors();

  // Nothing of an earlier folder survives: a model this folder lacks stays absent.
  models_ = {};
  options_ = {};
  encoderState_.reset();
  tokenizer_.reset();
  const auto load = [this, &folder](const std::string& base,
                                    const platform::ModelConfiguration& configuration, bool required)
                        QUEDRA_NO_THREAD_SAFETY_ANALYSIS -> std::shared_ptr<platform::Model> {
    const std::string compiled = base + ".mlmodelc", package = base + ".mlpackage";
    const std::optional<fs::path> location =
        required ? std::optional(locateModelBundle(folder, compiled, package, logger_))
                 : locateOptionalModelBundle(folder, compiled, package, logger_);
    return location ? modelLoader_(*location, configuration) : nullptr;
  };
  const auto overridden = [this](const char* variable) QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
    return computeUnitOverride(variable, mlConfiguration_, logger_);
  };
  models_.encoder = load("encoder", overridden("RIVULET_ENCODER_CU"), true);
  if (!models_.encoder->modelDescription().states.empty()) {
    encoderState_ = models_.encoder->makeState();
    logger_.info("Loaded stateful encoder (MLState cache) \xE2\x80\x94 using ANE-resident cache path");
  }
  const auto optional = [&](const char* base, const char* variable) QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
    const std::string compiled = std::string(base) + ".mlmodelc", package = std::string(base) + ".mlpackage";
    std::error_code error;
    if (!fs::exists(folder / compiled, error) && !fs::exists(folder / package, error))
      return std::shared_ptr<platform::Model>();
    return load(base, variable ? overridden(variable) : mlConfiguration_, false);
  };
  models_.decoder = optional("decoder", "RIVULET_DECODER_CU");
  models_.joint = optional("joint", "RIVULET_JOINT_CU");
  models_.decoderJointArgmax = optional("decoder_joint_argmax", "RIVULET_DECODERJOINT_CU");
  if (models_.decoderJointArgmax)
    logger_.info("Loaded decoder_joint_argmax \xE2\x80\x94 using triple-fusion inner-loop path");
  if (!models_.decoderJointArgmax) {
    models_.decoderJointNoEncProj = optional("decoder_joint_noencproj", nullptr);
    if (models_.decoderJointNoEncProj)
      logger_.info("Loaded decoder_joint_noencproj \xE2\x80\x94 using B3+B1 inner-loop path");
  }
  if (!models_.decoderJointArgmax && !models_.decoderJointNoEncProj) {
    models_.decoderJoint = optional("decoder_joint", nullptr);
    if (models_.decoderJoint) logger_.info("Loaded decoder_joint \xE2\x80\x94 using merged inner-loop path");
  }
  models_.jointNoEncProjBatched = optional("joint_noencproj_batched", "RIVULET_JOINT_BATCHED_CU");
  if (models_.jointNoEncProjBatched) {
    logger_.info("Loaded joint_noencproj_batched \xE2\x80\x94 smart speculative-blank path available");
    if (readBatchSize())
      logger_.info("Speculative decoding K = " + std::to_string(jointNoEncProjBatchedK_) +
                   " (from joint_noencproj_batched encoder_proj input shape)");
  }

  const std::optional<std::string> smart = detail::environmentValue("RIVULET_ENABLE_SMART_SPECULATIVE");
  if (smart && detail::saysNo(*smart)) {
    logger_.info("Speculative decoding: explicitly disabled via RIVULET_ENABLE_SMART_SPECULATIVE=" + *smart);
  } else if (!models_.jointNoEncProjBatched) {
    const std::string line =
        "Speculative decoding: assets missing (joint_noencproj_batched.mlpackage); falling back to legacy "
        "inner loop";
    smart ? logger_.warning(line) : logger_.info(line);
  } else {
    logger_.info("Speculative decoding: enabled (default-on; assets present; K=" +
                 std::to_string(jointNoEncProjBatchedK_) + ")");
  }

  tokenizer_ = std::make_shared<const NemotronMultilingualTokenizer>(folder / names::tokenizer,
                                                                     config_.langTagTokenIds);
  rebuildVocabularyBias();
  resetStates();
  makeOptionsAndBuffers();
  warmupModels();
  logger_.info("Nemotron multilingual models loaded successfully (" + std::to_string(config_.chunkMs) +
               "ms chunks).");
}

// K from the batched joint's "encoder_proj" input [1, K, 640]; kept when it says nothing.
bool StreamingNemotronMultilingualAsrManager::readBatchSize() {
  if (!models_.jointNoEncProjBatched) return false;
  const platform::FeatureDescription* input =
      models_.jointNoEncProjBatched->modelDescription().input("encoder_proj");
  if (!input || input->shape.size() < 2 || input->shape[1] < 1) return false;
  jointNoEncProjBatchedK_ = input->shape[1];
  return true;
}

void StreamingNemotronMultilingualAsrManager::makeOptionsAndBuffers() {
  options_.encoder = makePredictionOptions(models_.encoder.get());
  options_.decoder = makePredictionOptions(models_.decoder.get());
  options_.joint = makePredictionOptions(models_.joint.get());
  options_.decoderJoint = makePredictionOptions(models_.decoderJoint.get());
  options_.decoderJointArgmax = makePredictionOptions(models_.decoderJointArgmax.get());
  options_.decoderJointNoEncProj = makePredictionOptions(models_.decoderJointNoEncProj.get());
  options_.jointNoEncProjBatched = makePredictionOptions(models_.jointNoEncProjBatched.get());
  encoderStepBuf_ = tryArray({1, config_.encoderDim, 1}, platform::MultiArrayDataType::float32);
  encoderProjStepBuf_ = tryArray({1, 1, kProjectionWidth}, platform::MultiArrayDataType::float32);
  if (auto token = tryArray({1, 1}, platform::MultiArrayDataType::int32)) tokenInputBuf_ = std::move(*token);
  if (auto length = tryArray({1}, platform::MultiArrayDataType::int32)) {
    length->setValue(0, 1);
    tokenLenBuf_ = std::move(*length);
  }
}

void StreamingNemotronMultilingualAsrManager::loadFromShared(const SharedNemotronMultilingualModels& shared) {
  platform::MutexLock lock(mutex_);
  mlConfiguration_ = shared.mlConfiguration;
  config_ = shared.config;
  stream_.lastToken = static_cast<std::int32_t>(config_.blankIdx);
  currentPromptId_ = static_cast<std::int32_t>(config_.promptId(currentLanguageCode_));
  makeMelExtractors();
  models_ = {shared.encoder,
             shared.decoder,
             shared.joint,
             shared.decoderJoint,
             shared.decoderJointArgmax,
             shared.decoderJointNoEncProj,
             shared.jointNoEncProjBatched};
  tokenizer_ = shared.tokenizer;
  readBatchSize();
  encoderState_.reset();
  if (shared.encoderIsStateful && models_.encoder) encoderState_ = models_.encoder->makeState();
  resetStates();
  makeOptionsAndBuffers();
  logger_.info("Nemotron multilingual manager initialized from shared models (" +
               std::to_string(config_.chunkMs) + "ms chunks).");
}

// One throw-away prediction per model with zero inputs of the real shapes, so that the
// first chunk does not pay the models' first-prediction cost. Changes no state.
void StreamingNemotronMultilingualAsrManager::warmupModels() noexcept {
  if (!models_.encoder || !stream_.cacheChannel || !stream_.cacheTime || !stream_.cacheLen ||
      !stream_.hState || !stream_.cState)
    return;
  const auto quietly = [](auto&& run) {
    try {
      run();
    } catch (const std::exception&) {
    }
  };
  quietly([&]() QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
    models_.encoder->prediction(platform::DictionaryFeatureProvider(
        {{"mel", EncoderCacheManager::createZeroArray({1, config_.melFeatures, config_.totalMelFrames},
                                                      platform::MultiArrayDataType::float32)},
         {"mel_length", detail::int32Filled({1}, static_cast<std::int32_t>(config_.totalMelFrames))},
         {"cache_channel", *stream_.cacheChannel},
         {"cache_time", *stream_.cacheTime},
         {"cache_len", *stream_.cacheLen},
         {"prompt_id", detail::int32Filled({1}, currentPromptId_)}}));
  });
  platform::FeatureDictionary step;
  try {
    step = {{"token", detail::int32Filled({1, 1}, static_cast<std::int32_t>(config_.blankIdx))},
            {"token_length", detail::int32Filled({1}, 1)},
            {"h_in", *stream_.hState},
            {"c_in", *stream_.cState},
            {"encoder", EncoderCacheManager::createZeroArray({1, config_.encoderDim, 1},
                                                             platform::MultiArrayDataType::float32)}};
  } catch (const std::exception&) {
    return;
  }
  const std::shared_ptr<platform::Model> fused =
      models_.decoderJointArgmax ? models_.decoderJointArgmax : models_.decoderJoint;
  if (fused) {
    quietly([&]() QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
      fused->prediction(platform::DictionaryFeatureProvider(step));
    });
  } else if (models_.decoder && models_.joint) {
    quietly([&]() QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
      platform::FeatureDictionary inputs = step;
      inputs.erase("encoder");
      models_.decoder->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
    });
    quietly([&]() QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
      models_.joint->prediction(platform::DictionaryFeatureProvider(
          {{"encoder", step.at("encoder")},
           {"decoder", EncoderCacheManager::createZeroArray({1, kProjectionWidth, 1},
                                                            platform::MultiArrayDataType::float32)}}));
    });
  }
  if (models_.jointNoEncProjBatched) {
    quietly([&]() QUEDRA_NO_THREAD_SAFETY_ANALYSIS {
      const platform::DictionaryFeatureProvider input(
          {{"encoder_proj",
            EncoderCacheManager::createZeroArray({1, jointNoEncProjBatchedK_, kProjectionWidth},
                                                 platform::MultiArrayDataType::float32)},
           {"decoder", EncoderCacheManager::createZeroArray({1, kProjectionWidth, 1},
                                                            platform::MultiArrayDataType::float32)}});
      detail::predict(*models_.jointNoEncProjBatched, input,
                      options_.jointNoEncProjBatched.value_or(detail::PredictionOptions{}));
    });
  }
  logger_.info("Model warm-up complete");
}

}  // namespace rivulet
