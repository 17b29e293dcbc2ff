// Helpers for setting a Whisper model up: device support, variant detection from model sizes,
// the tokenizer repository of a variant and the ordered list of a repository's model
// folders. Stateless; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Susurra/models/ModelSupport.hpp"
#include "Susurra/models/ModelVariant.hpp"

namespace susurra::ModelUtilities {

// The table's support for the device; the built-in table when `config` is null.
ModelSupport modelSupport(const std::string& deviceIdentifier, const ModelSupportConfig* config = nullptr);

// The variant from the decoder's vocabulary size and the encoder's embedding width; an
// unknown vocabulary size logs an error line and gives base.
ModelVariant detectVariant(std::int64_t logitsDim, std::int64_t encoderDim);

// "openai/whisper-" followed by the variant's description.
std::string tokenizerNameForVariant(ModelVariant variant);

// The distinct model folders of the paths, ordered by size group and then by text.
std::vector<std::string> formatModelFiles(const std::vector<std::string>& paths);

}  // namespace susurra::ModelUtilities
