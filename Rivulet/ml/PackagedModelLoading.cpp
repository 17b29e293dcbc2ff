/*
 * Looks for a model by name in a folder, preferring the compiled form, and otherwise compiles the
 * package to a temporary place and loads that.
 */
#include "Rivulet/ml/PackagedModelLoading.hpp"

#include <string>

#include "platform/ml/TemporaryCompiledModel.hpp"

namespace rivulet {

std::shared_ptr<platform::Model> loadCompiledOrPackagedModel(
    const std::filesystem::path& folder, std::string_view name,
    const platform::ModelConfiguration& configuration) {
  const std::filesystem::path compiled = folder / (std::string(name) + ".mlmodelc");
  if (std::filesystem::exists(compiled)) return platform::Model::load(compiled, configuration);
  const std::filesystem::path package = folder / (std::string(name) + ".mlpackage");
  if (!std::filesystem::exists(package)) return nullptr;
  // The temporary must stay alive until the load below has returned, because its path is read
  // there.
  const platform::TemporaryCompiledModel fresh(package);
  return platform::Model::load(fresh.path(), configuration);  // the loaded model keeps what it needs
}

}  // namespace rivulet
