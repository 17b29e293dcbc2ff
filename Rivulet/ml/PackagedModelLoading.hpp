// Finding a model by name in a local folder, as the small model pairs keep them: the compiled
// folder "<name>.mlmodelc", else the package "<name>.mlpackage" compiled on the spot.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

#include "platform/ml/Model.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

// The loaded model, or null when the folder holds neither form. Compilation and loading
// errors (platform::ModelError) reach the caller.
std::shared_ptr<platform::Model> loadCompiledOrPackagedModel(
    const std::filesystem::path& folder, std::string_view name,
    const platform::ModelConfiguration& configuration);

}  // namespace rivulet
