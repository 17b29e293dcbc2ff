// How a family loads one compiled model folder: the platform's loader by
// default; tests answer with scripted models.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include "platform/ml/Model.hpp"

namespace rivulet {

using FolderModelLoader = std::function<std::shared_ptr<platform::Model>(
    const std::filesystem::path& folder, const platform::ModelConfiguration& configuration)>;

// Model::load.
FolderModelLoader platformModelLoader();

}  // namespace rivulet
