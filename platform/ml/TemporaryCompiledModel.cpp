/*
 * Compiles a package on construction and removes the result's parent folder on destruction,
 * dropping removal errors instead of throwing them.
 */
#include "platform/ml/TemporaryCompiledModel.hpp"

#include <system_error>

#include "platform/ml/ModelCompiler.hpp"

namespace platform {

TemporaryCompiledModel::TemporaryCompiledModel(const std::filesystem::path& package)
    : path_(compileModel(package)) {}

TemporaryCompiledModel::~TemporaryCompiledModel() {
  std::error_code ignored;
  std::filesystem::remove_all(path_.parent_path(), ignored);
}

}  // namespace platform
