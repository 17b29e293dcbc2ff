#include "Rivulet/ml/MLModelConfigurationUtils.hpp"

#include "platform/core/Paths.hpp"

namespace rivulet::MLModelConfigurationUtils {

platform::ModelConfiguration defaultConfiguration(platform::ComputeUnits computeUnits) {
  platform::ModelConfiguration configuration;
  configuration.computeUnits = computeUnits;
  configuration.allowLowPrecisionAccumulationOnGPU = true;
  return configuration;
}

std::filesystem::path defaultModelsDirectory() {
  return platform::paths::applicationSupport() / "Rivulet" / "Models";
}

std::filesystem::path defaultModelsDirectory(std::string_view repositoryFolderName) {
  return defaultModelsDirectory() / repositoryFolderName;
}

}  // namespace rivulet::MLModelConfigurationUtils
