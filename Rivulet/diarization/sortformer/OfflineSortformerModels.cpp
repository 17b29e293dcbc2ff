/*
 * Loads the offline model from a local path or through the hub, and turns one window of mel frames
 * into a flat list of speaker probabilities. Both loaders end in the constructor, which allocates
 * the two input arrays. Each runOffline call refills those arrays in place, runs the prediction
 * and copies the output out. Because the arrays belong to the object, two overlapping calls would
 * overwrite each other's input.
 */
#include "Rivulet/diarization/sortformer/OfflineSortformerModels.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/core/Cancellation.hpp"
#include "Rivulet/diarization/sortformer/SortformerError.hpp"
#include "Rivulet/diarization/sortformer/detail/SortformerCheckpoint.hpp"
#include "Rivulet/hub/ModelHub.hpp"
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"
#include "Rivulet/models/ModelNamesSpeaker.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/ml/ComputeUnitsInUse.hpp"
#include "platform/ml/TemporaryCompiledModel.hpp"

namespace rivulet {
namespace {

using platform::MultiArrayDataType;
using Clock = std::chrono::steady_clock;
namespace features = platform::contract::sortformer::features;

const AppLogger& offlineSortformerModelsLogger() { return AppLogger::shared("OfflineSortformerModels"); }

std::string seconds(Clock::time_point start) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", std::chrono::duration<double>(Clock::now() - start).count());
  return text;
}

double secondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// The extension test is exact: a path ending in a separator has an empty extension and takes the
// compiling route.
std::shared_ptr<platform::Model> loadCompiling(const std::filesystem::path& path,
                                               const platform::ModelConfiguration& configuration) {
  if (path.extension() == ".mlmodelc") return platform::Model::load(path, configuration);
  // The loaded model lives in memory; the compiled copy is not kept.
  const platform::TemporaryCompiledModel compiled(path);
  // The return value is built before `compiled` is destroyed, so the temporary folder still exists
  // while the model loads from it.
  return platform::Model::load(compiled.path(), configuration);
}

}  // namespace

// The arrays are not filled here; runOffline writes all 128 * 3072 = 393216 mel values and the
// length before the model sees them.
OfflineSortformerModels::OfflineSortformerModels(const OfflineSortformerConfig& config,
                                                 std::shared_ptr<platform::Model> main,
                                                 double compilationSeconds)
    : config_(config),
      main_(std::move(main)),
      compilationSeconds_(compilationSeconds),
      mel_({1, OfflineSortformerConfig::melFeatures, OfflineSortformerConfig::windowMelFrames},
           MultiArrayDataType::float32),
      melLength_({1}, MultiArrayDataType::int32) {}

std::shared_ptr<OfflineSortformerModels> OfflineSortformerModels::load(const OfflineSortformerConfig& config,
                                                                       const std::filesystem::path& path,
                                                                       platform::ComputeUnits computeUnits) {
  const auto start = Clock::now();
  platform::ModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  auto main = loadCompiling(path, configuration);
  offlineSortformerModelsLogger().info("Loaded offline Sortformer model in " + seconds(start) +
                                       "s (computeUnits=" + platform::computeUnitsInUseName(computeUnits) +
                                       ")");
  // The stored seconds run from before compiling to after loading; in loadFromHuggingFace they
  // also include the download.
  return std::make_shared<OfflineSortformerModels>(config, std::move(main), secondsSince(start));
}

std::shared_ptr<OfflineSortformerModels> OfflineSortformerModels::loadFromHuggingFace(
    const OfflineSortformerConfig& config, const std::optional<std::filesystem::path>& modelsDirectory,
    platform::ComputeUnits computeUnits, const ProgressHandler& progressHandler, std::stop_token stop) {
  const auto start = Clock::now();
  const auto directory = modelsDirectory.value_or(MLModelConfigurationUtils::defaultModelsDirectory());
  const std::string bundle = ModelNames::Sortformer::offlineBundle(config.precision);
  offlineSortformerModelsLogger().info("Downloading offline Sortformer model: " + bundle + "...");
  std::map<std::string, std::shared_ptr<platform::Model>> models;
  try {
    detail::throwIfCancelled(stop);
    // Only fp16 has this extra step, and it runs before the hub looks for the same bundle name in
    // the same directory. Other precisions go straight to the hub.
    if (config.precision == ModelNames::Sortformer::ModelPrecision::fp16)
      detail::installFromCheckpoint(ModelNames::Sortformer::offlineRelease, bundle, directory,
                                    progressHandler, stop);
    models = ModelHub::loadModels(Repo::sortformer, {bundle}, directory, computeUnits, bundle,
                                  DownloadConfig::defaults(), progressHandler, stop);
  } catch (...) {
    // A stop may surface as a transfer's error; the caller sees a cancellation.
    detail::throwIfCancelled(stop);
    // Without a requested stop the error leaves with its original type.
    throw;
  }
  const auto found = models.find(bundle);
  // An entry with a null pointer counts as missing, so the constructor never receives an empty
  // model from here.
  if (found == models.end() || !found->second)
    throw SortformerError::modelLoadFailed("Failed to load offline Sortformer model from HuggingFace");
  offlineSortformerModelsLogger().info("Offline Sortformer model loaded from HuggingFace in " +
                                       seconds(start) + "s");
  return std::make_shared<OfflineSortformerModels>(config, found->second, secondsSince(start));
}

// Transposes the window from frame-major to feature-major while copying. Feature 2 of frame 3 is
// read from 3 * 128 + 2 = 386 and written to 2 * 3072 + 3 = 6147.
std::vector<float> OfflineSortformerModels::runOffline(std::span<const float> melTimeMajor,
                                                       int validMelFrames) {
  constexpr int T = OfflineSortformerConfig::windowMelFrames;
  constexpr int F = OfflineSortformerConfig::melFeatures;
  // Keeps the copy inside the array: 5000 becomes 3072 and -1 becomes 0. With 0 the input is all
  // zeros and the reported length is 0.
  const int n = std::clamp(validMelFrames, 0, T);
  float* mel = mel_.data<float>();
  for (int f = 0; f < F; ++f) {
    float* row = mel + static_cast<std::ptrdiff_t>(f) * T;
    for (int t = 0; t < n; ++t) row[t] = melTimeMajor[static_cast<std::size_t>(t) * F + f];
    // Frames past the window's end must not keep an earlier window's values.
    std::fill(row + n, row + T, 0.0f);
  }
  melLength_.data<std::int32_t>()[0] = n;
  const platform::DictionaryFeatureProvider input(
      {{std::string(features::mel), mel_}, {std::string(features::melLength), melLength_}});
  const auto output = main_->prediction(input);
  const auto predictions = output.featureValue(std::string(features::speakerPreds));
  // The type has to be checked before the values are read through a float pointer below.
  if (!predictions || predictions->dataType() != MultiArrayDataType::float32)
    throw SortformerError::inferenceFailed("Missing speaker_preds");
  // The pointer range below needs values without gaps, so a strided output is packed first.
  // `dense` must outlive the construction of the returned vector.
  const auto dense = predictions->isContiguous() ? *predictions : predictions->copy();
  const float* values = dense.data<float>();
  return {values, values + dense.count()};
}

}  // namespace rivulet
