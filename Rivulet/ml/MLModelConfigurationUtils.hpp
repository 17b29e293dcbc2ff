// The package's model configuration and models directory. Stateless.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet::MLModelConfigurationUtils {

// A configuration with these compute units and low-precision accumulation allowed.
platform::ModelConfiguration defaultConfiguration(platform::ComputeUnits computeUnits);

// The data folder ($XDG_DATA_HOME), then "Rivulet" and "Models"; with a repository's folder name, that
// folder below. Nothing is created or checked on disk.
std::filesystem::path defaultModelsDirectory();
std::filesystem::path defaultModelsDirectory(std::string_view repositoryFolderName);

}  // namespace rivulet::MLModelConfigurationUtils
