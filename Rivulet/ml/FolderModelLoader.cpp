/*
 * Wraps the platform's static model load in a callable that captures nothing.
 */
#include "Rivulet/ml/FolderModelLoader.hpp"

namespace rivulet {

FolderModelLoader platformModelLoader() {
  return [](const std::filesystem::path& folder, const platform::ModelConfiguration& configuration) {
    return platform::Model::load(folder, configuration);
  };
}

}  // namespace rivulet
