// The model utilities' tokenizer loading: finds a variant's tokenizer in local folders or
// fetches it from the hub. Stateless; thread-safe.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Susurra/models/ModelVariant.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra::ModelUtilities {

// The variant's tokenizer: from the first of the hub cache folder, `tokenizerFolder` and the
// additional folders that holds "tokenizer.json", else (or when that local build fails)
// fetched from the hub into `tokenizerFolder` (the hub client's default folder when absent).
// Blocks while it loads; throws the hub client's and tokenizer factory's errors of the fetch.
std::shared_ptr<WhisperTokenizer> loadTokenizer(
    ModelVariant variant, const std::optional<std::filesystem::path>& tokenizerFolder = {},
    const std::vector<std::filesystem::path>& additionalSearchPaths = {}, bool useBackgroundSession = false);

}  // namespace susurra::ModelUtilities
