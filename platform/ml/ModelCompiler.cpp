/*
 * Checks a package by loading it, then copies its two files into a staging folder that is renamed
 * to the destination. The overload without a destination picks a fresh temporary folder and hands
 * the work to the first.
 */
#include "platform/ml/ModelCompiler.hpp"

#include <system_error>

#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Paths.hpp"
#include "platform/core/Uuid.hpp"
#include "platform/ml/Model.hpp"
#include "platform/ml/ModelError.hpp"

namespace platform {

std::filesystem::path compileModel(const std::filesystem::path& package,
                                   const std::filesystem::path& destination) {
  try {
    Model::load(package);  // parses the description and loads the archive with its functions
  } catch (const ModelError& error) {
    throw ModelError(ModelError::Kind::compileFailed,
                     "Cannot compile " + package.string() + ": " + error.what());
  }
  // Copy beside the destination first, so a failure never leaves half a model in its place.
  const auto staging = destination.parent_path() /
                       ("." + destination.filename().string() + "." + Uuid::random().string() + ".tmp");
  std::error_code error;
  std::filesystem::create_directories(staging, error);
  for (const std::string_view file :
       {contract::compiledModel::archive, contract::compiledModel::description}) {
    // Each step runs only while `error` is clear, so the first failure is the one reported.
    if (!error) std::filesystem::copy_file(package / file, staging / file, error);
  }
  // A rename cannot replace a folder that holds files, so the old one goes first.
  if (!error) std::filesystem::remove_all(destination, error);
  if (!error) std::filesystem::rename(staging, destination, error);
  if (error) {
    // A separate code keeps the cleanup from overwriting the reason reported below.
    std::error_code ignored;
    std::filesystem::remove_all(staging, ignored);
    throw ModelError(ModelError::Kind::compileFailed,
                     "Cannot write " + destination.string() + ": " + error.message());
  }
  return destination;
}

std::filesystem::path compileModel(const std::filesystem::path& package) {
  // Not created here: the other overload makes it as the parent of its staging folder.
  const auto folder = paths::temporary() / ("quedra-compiled-" + Uuid::random().string());
  auto name = package.filename();
  name.replace_extension(contract::compiledModel::suffix);
  try {
    return compileModel(package, folder / name);
  } catch (const ModelError&) {
    // The inner call clears only its staging folder, so the folder around it is removed here.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    throw;
  }
}

}  // namespace platform
