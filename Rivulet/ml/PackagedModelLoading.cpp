#include "Rivulet/ml/PackagedModelLoading.hpp"

#include <string>
#include <system_error>

#include "platform/ml/ModelCompiler.hpp"

namespace rivulet {

std::shared_ptr<platform::Model> loadCompiledOrPackagedModel(
    const std::filesystem::path& folder, std::string_view name,
    const platform::ModelConfiguration& configuration) {
  const std::filesystem::path compiled = folder / (std::string(name) + ".mlmodelc");
  if (std::filesystem::exists(compiled)) return platform::Model::load(compiled, configuration);
  const std::filesystem::path package = folder / (std::string(name) + ".mlpackage");
  if (!std::filesystem::exists(package)) return nullptr;
  const std::filesystem::path temporary = platform::compileModel(package);
  std::shared_ptr<platform::Model> model;
  try {
    model = platform::Model::load(temporary, configuration);
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(temporary, ignored);
    throw;
  }
  std::error_code ignored;
  std::filesystem::remove_all(temporary, ignored);  // the loaded model keeps what it needs
  return model;
}

}  // namespace rivulet
