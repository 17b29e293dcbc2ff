/*
 * Runs an LS-EEND network one chunk at a time and carries its recurrent state forward between
 * calls. A model comes either from a local folder through load() or through loadFromHuggingFace(),
 * which fills the local folder if needed and then ends in load(). Construction parses the sizes
 * out of the model's own metadata, and predict() relies on them to judge the output. Each
 * predict() call feeds the features, the mask and the state tensors of an LSEENDInput, then
 * overwrites those same state tensors with the model's new values, so chunks of one stream must be
 * passed in order.
 */
#include "Rivulet/diarization/lseend/LSEENDModel.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "Rivulet/asr/FamilyModelFile.hpp"
#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/diarization/lseend/LSEENDError.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/SpeakerFeatureNames.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace rivulet {
namespace {

namespace speakerFeatures = SpeakerFeatureNames;

// A model without the key and a model whose text fromJson() rejects both end in LSEENDError, so
// callers handle one error type.
LSEENDMetadata metadataOf(const platform::Model& model) {
  const auto& metadata = model.modelDescription().metadata;
  const auto config = metadata.find(std::string(platform::contract::lseend::configKey));
  if (config == metadata.end())
    throw LSEENDError::initializationFailed("No `config` found in model metadata");
  return LSEENDMetadata::fromJson(config->second);
}

// What predict() gives the model: the chunk's features and mask, and the state.
std::array<std::string_view, 8> fedInputs() {
  // The first two slots are set here and the other six stay empty until the copy below fills them
  // from tensorNames(), the same list that namedTensors() uses in predict(). An input added to
  // predict() must be added here too, or load() checks against the wrong set.
  std::array<std::string_view, 8> names{speakerFeatures::lseendFeatures, speakerFeatures::lseendValidMask};
  std::copy_n(LSEENDState::tensorNames().begin(), 6, names.begin() + 2);
  return names;
}

// The next value of the state input `state`.
void copyOutput(const platform::FeatureProvider& output, const char* state, platform::MultiArray& into) {
  const std::string name = std::string(state) + speakerFeatures::lseendNewSuffix;
  const auto value = output.featureValue(name);
  // Only the element count is compared, not the shape. The check comes before the first write, so
  // a rejected output leaves this tensor as it was.
  if (!value || value->count() != into.count()) {
    throw LSEENDError::inferenceFailed("Missing or misshapen state output " + name);
  }
  float* to = into.data<float>();
  for (std::int64_t i = 0; i < into.count(); ++i) to[i] = static_cast<float>(value->value(i));
}

}  // namespace

// model_ is declared before metadata_ and so is initialized first; metadataOf() must read *model_,
// because the parameter has been moved from by then. The pointer must not be null.
LSEENDModel::LSEENDModel(std::shared_ptr<platform::Model> model)
    : model_(std::move(model)), metadata_(metadataOf(*model_)) {}

std::shared_ptr<LSEENDModel> LSEENDModel::load(const std::filesystem::path& path,
                                               platform::ComputeUnits computeUnits) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  auto model = platform::Model::load(path, configuration);
  FamilyModelFile::requireInputs(*model, fedInputs(), "LS-EEND", path.stem().string());
  return std::make_shared<LSEENDModel>(std::move(model));
}

std::shared_ptr<LSEENDModel> LSEENDModel::loadFromHuggingFace(
    ModelNames::LSEEND::Variant variant, ModelNames::LSEEND::StepSize stepSize,
    const std::optional<std::filesystem::path>& modelsDirectory, platform::ComputeUnits computeUnits,
    const ProgressHandler& progressHandler, std::stop_token stop) {
  const auto directory = modelsDirectory.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  std::filesystem::create_directories(directory);
  const Repo repo = ModelNames::LSEEND::repo(variant);
  const auto repoFolder = directory / repo.folderName();
  const auto subPath = repo.subPath();
  // The same relative path serves the local lookup and the hub download, so the two cannot drift
  // apart. With sub-path "a" and file name "b/c" it is "a/b/c"; without a sub-path it is "b/c".
  const std::string relative =
      (subPath ? *subPath + "/" : std::string()) + ModelNames::LSEEND::fileName(variant, stepSize);
  const auto modelPath = repoFolder / relative;
  if (!std::filesystem::exists(modelPath)) {
    AppLogger("LSEENDModel")
        .info("Models not found in cache at " + modelPath.string() + "; downloading " + relative + "\u2026");
    try {
      // A stop requested before the transfer begins ends the call here, without contacting the
      // hub.
      detail::throwIfCancelled(stop);
      ModelHub::downloadSubdirectory(repo, relative, repoFolder, DownloadConfig::defaults(), progressHandler,
                                     {}, std::nullopt, stop);
    } catch (...) {
      // A stop may surface as a transfer's error; the caller sees a cancellation.
      detail::throwIfCancelled(stop);
      // No stop was requested, so the original error goes on unchanged.
      throw;
    }
  }
  // A download can return normally and still not have produced this path, so it is looked up again
  // before loading.
  if (!std::filesystem::exists(modelPath)) {
    throw LSEENDError::initializationFailed("HF download completed but mlmodelc missing at " +
                                            modelPath.string() + ". Expected HF path: " + relative);
  }
  return load(modelPath, computeUnits);
}

std::vector<float> LSEENDModel::predict(LSEENDInput& input) {
  // Held until return, so feeding the state, running the model and writing the state back form one
  // step for callers sharing this model.
  platform::MutexLock lock(mutex_);
  auto& s = input.state;
  platform::FeatureDictionary inputs{{speakerFeatures::lseendFeatures, input.melFeatures},
                                     {speakerFeatures::lseendValidMask, input.decoderMask}};
  for (const auto& [name, tensor] : s.namedTensors()) inputs.emplace(name, *tensor);
  const auto output = model_->prediction(platform::DictionaryFeatureProvider(std::move(inputs)));
  const std::int64_t speakers = metadata_.maxSpeakers;
  const std::int64_t frames = metadata_.chunkSize;
  const auto probs = output.featureValue(speakerFeatures::lseendProbs);
  // Checked before any state is written back: a bad probability output throws with the state still
  // at the previous chunk.
  if (!probs || probs->count() != frames * speakers) {
    throw LSEENDError::inferenceFailed("Missing or misshapen output probs");
  }
  for (const auto& [name, tensor] : s.namedTensors()) copyOutput(output, name, *tensor);
  // Clamping keeps the start index within the output. With 10 frames, 4 speakers and a warm-up of
  // 3, values 12 to 39 are returned, which is 7 rows. A warm-up of 10 or more returns an empty
  // vector, though the state has still advanced.
  const std::int64_t warmup = std::clamp<std::int64_t>(input.warmupFrames, 0, frames);
  std::vector<float> rows;
  rows.reserve(static_cast<std::size_t>((frames - warmup) * speakers));
  for (std::int64_t i = warmup * speakers; i < frames * speakers; ++i)
    rows.push_back(static_cast<float>(probs->value(i)));
  return rows;
}

}  // namespace rivulet
