// Loading one compiled model of a synthesis store from its folder, with the store's own
// error type, which answers modelFileNotFound(name) and corruptedModel(name, why).
// Stateless; thread-safe.
#pragma once

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "Rivulet/core/AppLogger.hpp"
#include "Rivulet/ml/FolderModelLoader.hpp"
#include "platform/ml/Model.hpp"

namespace rivulet::StoredModelFile {

// folder/fileName on `units`, unlogged. Throws Error::modelFileNotFound when it is not there
// and Error::corruptedModel when the loader fails, or returns none (`noModel` saying so, in
// the store's own words).
template <typename Error>
std::shared_ptr<platform::Model> open(const FolderModelLoader& loader, const std::filesystem::path& folder,
                                      const std::string& fileName, platform::ComputeUnits units,
                                      std::string_view noModel = "the loader returned no model") {
  const std::filesystem::path path = folder / fileName;
  if (!std::filesystem::exists(path)) throw Error::modelFileNotFound(fileName);
  std::shared_ptr<platform::Model> model;
  try {
    model = loader(path, {.computeUnits = units});
  } catch (const std::exception& error) {
    throw Error::corruptedModel(fileName, error.what());
  }
  if (!model) throw Error::corruptedModel(fileName, std::string(noModel));
  return model;
}

// open(), logged as "Loaded <fileName>".
template <typename Error>
std::shared_ptr<platform::Model> load(const FolderModelLoader& loader, const std::filesystem::path& folder,
                                      const std::string& fileName, platform::ComputeUnits units,
                                      const AppLogger& logger,
                                      std::string_view noModel = "the loader returned no model") {
  std::shared_ptr<platform::Model> model = open<Error>(loader, folder, fileName, units, noModel);
  logger.info("Loaded " + fileName);
  return model;
}

// The seconds since `start` with two decimals ("0.42"), as the load logs give them.
std::string secondsSince(std::chrono::steady_clock::time_point start);

}  // namespace rivulet::StoredModelFile
