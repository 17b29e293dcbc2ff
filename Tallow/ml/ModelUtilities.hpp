// Finding model files in a folder of models, and model input and output shapes from a
// model's description. Stateless; reentrant.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/ml/ModelDescription.hpp"

namespace tallow::ModelUtilities {

// <folder>/<name>.mlmodelc, or the package's model file when only the package exists.
std::filesystem::path detectModelURL(const std::filesystem::path& folder, const std::string& name);
// With `recursive`, also the first <name>.mlmodelc anywhere below the folder.
std::filesystem::path detectModelURL(const std::filesystem::path& folder, const std::string& name,
                                     bool recursive);
// The first *.mlmodelc entry, else the first *.mlpackage's model file, else nothing.
std::optional<std::filesystem::path> detectModelURL(const std::filesystem::path& folder);

std::optional<std::vector<std::int64_t>> getModelInputShape(const platform::ModelDescription* model,
                                                            const std::string& name);
std::optional<std::vector<std::int64_t>> getModelOutputShape(const platform::ModelDescription* model,
                                                             const std::string& name);
std::optional<std::int64_t> getModelInputDimension(const platform::ModelDescription* model,
                                                   const std::string& name, std::int64_t position);
std::optional<std::int64_t> getModelOutputDimension(const platform::ModelDescription* model,
                                                    const std::string& name, std::int64_t position);

}  // namespace tallow::ModelUtilities
