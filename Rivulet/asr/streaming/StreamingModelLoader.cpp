/*
 * Makes a loader that hands the folder and configuration straight to platform::Model::load.
 */
#include "Rivulet/asr/streaming/StreamingModelLoader.hpp"

namespace rivulet {

StreamingModelLoader platformModelLoader() {
  return [](const std::filesystem::path& folder, const platform::ModelConfiguration& configuration) {
    return platform::Model::load(folder, configuration);
  };
}

}  // namespace rivulet
