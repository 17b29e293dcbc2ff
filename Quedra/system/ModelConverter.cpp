/*
 * Tells the platform's converter process which command to run and clears staging leftovers of
 * model conversions. The command depends on where the executable lies: a build tree uses the
 * converter from the sources, any other place the one installed under the same prefix.
 */
#include "Quedra/system/ModelConverter.hpp"

#include <system_error>

#include "Rivulet/asr/parakeet/AsrModels.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/ConverterProcess.hpp"
#include "platform/core/ConverterStaging.hpp"
#include "platform/core/Paths.hpp"

namespace quedra {
namespace {

namespace fs = std::filesystem;

// The installed layout, relative to the executable's prefix (see the install rules).
constexpr const char* kInstalledConverter = "libexec/quedra/convert-model";

bool isBuildTree(const fs::path& folder) {
  std::error_code error;
  // The error_code overload gives false when the build tree no longer exists, so an installed copy
  // then takes the installed layout.
  return fs::equivalent(folder, QUEDRA_BUILD_TREE, error);
}

}  // namespace

fs::path ModelConverter::locate(const fs::path& executable) {
  const fs::path folder = executable.parent_path();
  if (isBuildTree(folder)) return QUEDRA_SOURCE_CONVERTER;
  // Two steps up from the executable is the prefix: /usr/bin/quedra gives
  // /usr/libexec/quedra/convert-model.
  return folder.parent_path() / kInstalledConverter;
}

void ModelConverter::useForThisExecutable() {
  const fs::path executable = platform::paths::executable();
  // With no known executable path the default command is left as it was.
  if (!executable.empty()) platform::ConverterProcess::setDefaultCommand(locate(executable));
}

void ModelConverter::removeStaleStaging() {
  namespace whisper = platform::contract::whisper;
  // Cleans the parent of the v3 cache folder, not that folder itself; the Whisper repository
  // folder is handled separately below.
  platform::ConverterStaging::removeStale(
      rivulet::AsrModels::defaultCacheDirectory(rivulet::AsrModelVersion::v3).parent_path());
  platform::ConverterStaging::removeStale(platform::paths::applicationSupport() / whisper::store /
                                          whisper::storeModelsFolder / whisper::repository);
}

}  // namespace quedra
