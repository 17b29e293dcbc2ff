/*
 * Serves the hub interface from the local disk alone: a step's models are looked up in
 * directory/folderName and loaded one after another, and any single-file fetch is refused with an
 * error. One shared instance without members serves all callers.
 */
#include "Rivulet/AsrModelsHub.hpp"

#include "Rivulet/AsrModelsError.hpp"
#include "Rivulet/MLModelConfigurationUtils.hpp"

namespace rivulet {
namespace {

class LocalModelsHub final : public AsrModelsHub {
 public:
  std::map<std::string, std::shared_ptr<platform::Model>> loadModels(const Step& step, const ProgressHandler& progress,
                                                                     std::stop_token) override {
    const std::filesystem::path folder = step.directory / step.repository.folderName;
    std::map<std::string, std::shared_ptr<platform::Model>> models;
    std::size_t index = 0;
    for (const std::string& name : step.modelNames) {
      // Reported before each load, in the upper half of the range: four models give 0.5, 0.625,
      // 0.75 and 0.875, then 1.0 after the loop.
      if (progress) progress(0.5 + 0.5 * static_cast<double>(index++) / static_cast<double>(step.modelNames.size()));
      std::error_code error;
      // With the error_code overload, a path that cannot be examined counts as missing instead of
      // raising a filesystem error.
      if (!std::filesystem::exists(folder / name, error)) throw AsrModelsError::modelNotFound(name, folder / name);
      models.emplace(name, platform::Model::load(folder / name,
                                                 MLModelConfigurationUtils::defaultConfiguration(step.computeUnits)));
    }
    if (progress) progress(1.0);
    return models;
  }

  std::string fetchFile(const AsrRepository& repository, const std::string& fileName, std::stop_token) override {
    throw AsrModelsError::downloadFailed("no model hub is available to fetch " + fileName + " of " + repository.name);
  }
};

}  // namespace

std::shared_ptr<AsrModelsHub> localModelsHub() {
  static const auto hub = std::make_shared<LocalModelsHub>();
  return hub;
}

}  // namespace rivulet
