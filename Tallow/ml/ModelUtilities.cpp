/*
 * Locates model files by name or by extension and reads shapes out of a model description.
 * Compiled models are preferred to packages, and a package is answered with the path of the model
 * file inside it. The dimension getters build on the shape getters, so a missing model, feature or
 * position comes out as an empty optional.
 */
#include "Tallow/ml/ModelUtilities.hpp"

#include <algorithm>

namespace tallow::ModelUtilities {
namespace fs = std::filesystem;

namespace {
constexpr const char* kPackageModel = "Data/com.apple.CoreML/model.mlmodel";

// The error-code overload does not throw: a path that cannot be examined counts as absent.
bool itemExists(const fs::path& path) {
  std::error_code error;
  return fs::exists(path, error);
}

std::optional<std::int64_t> dimension(const std::optional<std::vector<std::int64_t>>& shape,
                                      std::int64_t position) {
  // For shape {1, 80, 3000}, position 1 gives 80, while -1 and 3 give nothing.
  if (!shape || position < 0 || position >= static_cast<std::int64_t>(shape->size())) return std::nullopt;
  return (*shape)[static_cast<std::size_t>(position)];
}
}  // namespace

fs::path detectModelURL(const fs::path& folder, const std::string& name) {
  const fs::path compiled = folder / (name + ".mlmodelc");
  const fs::path package = folder / (name + ".mlpackage") / kPackageModel;
  if (itemExists(package) && !itemExists(compiled)) return package;
  // Also the answer when neither form exists, so a returned path does not prove that the model is
  // there.
  return compiled;
}

// The recursive search looks for compiled models only; packages are considered just when
// `recursive` is false.
fs::path detectModelURL(const fs::path& folder, const std::string& name, bool recursive) {
  if (!recursive) return detectModelURL(folder, name);
  const fs::path compiled = folder / (name + ".mlmodelc");
  if (itemExists(compiled)) return compiled;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    // Directory order is unspecified, so with several models of this name below the folder, which
    // one is returned is not fixed.
    if (it->path().filename() == name + ".mlmodelc") return it->path();
  }
  return compiled;
}

std::optional<fs::path> detectModelURL(const fs::path& folder) {
  std::error_code error;
  std::vector<fs::path> entries;
  for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    entries.push_back(it->path());
  }
  // Entries gathered before a listing error are still used; only a failure that yields none ends
  // here.
  if (error && entries.empty()) return std::nullopt;
  // Sorting makes the choice repeatable: with b.mlmodelc and a.mlmodelc present, a.mlmodelc is
  // returned whatever order the file system lists them in.
  std::sort(entries.begin(), entries.end());
  for (const auto& entry : entries) {
    if (entry.extension() == ".mlmodelc") return entry;
  }
  for (const auto& entry : entries) {
    if (entry.extension() == ".mlpackage") return entry / kPackageModel;
  }
  return std::nullopt;
}

std::optional<std::vector<std::int64_t>> getModelInputShape(const platform::ModelDescription* model,
                                                            const std::string& name) {
  if (!model) return std::nullopt;
  const auto* feature = model->input(name);
  if (!feature) return std::nullopt;
  return feature->shape;
}

std::optional<std::vector<std::int64_t>> getModelOutputShape(const platform::ModelDescription* model,
                                                             const std::string& name) {
  if (!model) return std::nullopt;
  const auto* feature = model->output(name);
  if (!feature) return std::nullopt;
  return feature->shape;
}

std::optional<std::int64_t> getModelInputDimension(const platform::ModelDescription* model,
                                                   const std::string& name, std::int64_t position) {
  return dimension(getModelInputShape(model, name), position);
}

std::optional<std::int64_t> getModelOutputDimension(const platform::ModelDescription* model,
                                                    const std::string& name, std::int64_t position) {
  return dimension(getModelOutputShape(model, name), position);
}

}  // namespace tallow::ModelUtilities
