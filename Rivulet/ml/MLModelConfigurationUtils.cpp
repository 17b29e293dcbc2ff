/*
 * Builds a model configuration for the given compute units and composes the models path from the
 * data folder and the contract's folder parts.
 */
#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Paths.hpp"

namespace rivulet::MLModelConfigurationUtils {

platform::ModelConfiguration defaultConfiguration(platform::ComputeUnits computeUnits) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

std::filesystem::path defaultModelsDirectory() {
  std::filesystem::path folder = platform::paths::applicationSupport();
  for (const std::string_view part : platform::contract::parakeet::modelsFolder) folder /= part;
  return folder;
}

std::filesystem::path defaultModelsDirectory(std::string_view repositoryFolderName) {
  // The name must be relative: with std::filesystem, appending an absolute path discards
  // everything before it.
  return defaultModelsDirectory() / repositoryFolderName;
}

}  // namespace rivulet::MLModelConfigurationUtils
