/*
 * Resolves the cache root from the environment and creates it on demand; the grapheme-to-phoneme
 * folder is a path built on top of that root.
 */
#include "Rivulet/tts/common/TtsCacheDirectory.hpp"

#include <cstdlib>
#include <system_error>

#include "Rivulet/models/Repo.hpp"
#include "Rivulet/tts/common/TTSError.hpp"
#include "platform/contract/ConverterContract.hpp"
#include "platform/core/Paths.hpp"

namespace rivulet::TtsCacheDirectory {

std::filesystem::path ensure() {
  // An unset, empty or relative value leads to the home folder's ".cache".
  const char* configured = std::getenv("XDG_CACHE_HOME");
  // The base-directory rules ignore a relative value.
  const std::filesystem::path base = configured != nullptr && std::filesystem::path(configured).is_absolute()
                                         ? std::filesystem::path(configured)
                                         : platform::paths::home() / ".cache";
  const auto root = base / platform::contract::synthesis::cacheFolder;
  std::error_code error;
  if (!std::filesystem::exists(root, error)) {
    // This call resets the error code, so a failed existence check above does not cause the throw
    // by itself; only a failed creation does.
    std::filesystem::create_directories(root, error);
    if (error)
      throw TTSError::processingFailed("Could not create the synthesis cache folder " + root.string() + ": " +
                                       error.message());
  }
  return root;
}

// Only the root is created; the returned folder itself may not exist yet.
std::filesystem::path graphemeToPhonemeFolder() {
  return ensure() / platform::contract::synthesis::modelsFolder / Repo(Repo::kokoro).folderName();
}

}  // namespace rivulet::TtsCacheDirectory
