/*
 * Looks for a folder that holds a tokenizer file, builds the tokenizer from it, and turns to the
 * hub when there is none or the build throws. One hub client serves the whole call: it names the
 * cache folder, is handed to the local build and does the fetch. A std::exception from the local
 * build is logged and swallowed, while one from the fetch reaches the caller.
 */
#include "Susurra/tokenizer/TokenizerLoading.hpp"

#include <exception>
#include <string>

#include "Susurra/models/ModelUtilities.hpp"
#include "Susurra/tokenizer/WhisperTokenizerWrapper.hpp"
#include "Tallow/core/Logging.hpp"
#include "Tallow/hub/HubApiWrapper.hpp"
#include "Tallow/tokenizers/TokenizerWrapper.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace susurra::ModelUtilities {

namespace fs = std::filesystem;

std::shared_ptr<WhisperTokenizer> loadTokenizer(ModelVariant variant,
                                                const std::optional<fs::path>& tokenizerFolder,
                                                const std::vector<fs::path>& additionalSearchPaths,
                                                bool useBackgroundSession) {
  const std::string repoId = tokenizerNameForVariant(variant);
  const tallow::HubApiWrapper hubApi(tokenizerFolder, std::nullopt, std::nullopt, useBackgroundSession);
  const fs::path hubCacheFolder = hubApi.localRepoLocation(tallow::Repo{repoId, tallow::RepoType::models});

  // The order is the precedence: a tokenizer in the hub cache wins over one in the caller's own
  // folder.
  std::vector<fs::path> searchPaths{hubCacheFolder};
  if (tokenizerFolder) searchPaths.push_back(*tokenizerFolder);
  searchPaths.insert(searchPaths.end(), additionalSearchPaths.begin(), additionalSearchPaths.end());

  std::optional<fs::path> localFolder;
  for (const auto& folder : searchPaths) {
    const fs::path file = folder / platform::contract::whisper::tokenizer;
    // The error_code overload keeps a folder that cannot be examined from throwing; it counts as
    // not found and the search goes on.
    std::error_code error;
    const bool found = fs::exists(file, error);
    tallow::Logging::debug("Checking for local tokenizer at " + file.string() + " - " +
                           (found ? "found" : "not found"));
    if (found) {
      tallow::Logging::debug("Found local tokenizer at " + folder.string());
      localFolder = folder;
      // The first hit ends the search, so if its tokenizer fails to load, the later folders are
      // not tried and the hub is next.
      break;
    }
  }

  if (!localFolder) {
    tallow::Logging::debug("No tokenizer found in any local search paths");
  } else {
    tallow::Logging::debug("Loading tokenizer from " + localFolder->string());
    try {
      return std::make_shared<WhisperTokenizerWrapper>(
          tallow::auto_tokenizer_wrapper::fromModelFolder(*localFolder, hubApi, true), *localFolder);
    } catch (const std::exception& error) {
      tallow::Logging::debug(std::string("Error loading local tokenizer: ") + error.what());
    }
  }

  tallow::Logging::debug("Downloading tokenizer from Hub at " + hubCacheFolder.string());
  return std::make_shared<WhisperTokenizerWrapper>(
      tallow::auto_tokenizer_wrapper::fromPretrained(repoId, hubApi, true), hubCacheFolder);
}

}  // namespace susurra::ModelUtilities
