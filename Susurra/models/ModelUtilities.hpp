// Helpers for setting a Whisper model up: device support, variant detection from model sizes,
// the tokenizer repository of a variant, finding or fetching its tokenizer, and the ordered
// list of a repository's model folders. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Susurra/models/ModelSupport.hpp"
#include "Susurra/models/ModelVariant.hpp"
#include "Susurra/tokenizer/WhisperTokenizer.hpp"

namespace susurra::ModelUtilities {

// The table's support for the device; the built-in table when `config` is null.
ModelSupport modelSupport(const std::string& deviceIdentifier, const ModelSupportConfig* config = nullptr);

// The variant from the decoder's vocabulary size and the encoder's embedding width; an
// unknown vocabulary size logs an error line and gives base.
ModelVariant detectVariant(std::int64_t logitsDim, std::int64_t encoderDim);

// "openai/whisper-" followed by the variant's description.
std::string tokenizerNameForVariant(ModelVariant variant);

// The variant's tokenizer: from the first of the hub cache folder, `tokenizerFolder` and the
// additional folders that holds "tokenizer.json", else (or when that local build fails)
// fetched from the hub into `tokenizerFolder` (the hub client's default folder when absent).
// Blocks while it loads; throws the hub client's and tokenizer factory's errors of the fetch.
std::shared_ptr<WhisperTokenizer> loadTokenizer(
    ModelVariant variant, const std::optional<std::filesystem::path>& tokenizerFolder = {},
    const std::vector<std::filesystem::path>& additionalSearchPaths = {}, bool useBackgroundSession = false);

// The distinct model folders of the paths, ordered by size group and then by text.
std::vector<std::string> formatModelFiles(const std::vector<std::string>& paths);

}  // namespace susurra::ModelUtilities
