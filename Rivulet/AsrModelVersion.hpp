// The Parakeet model families a model set can belong to, with their fixed numbers and file
// names. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace rivulet {

enum class AsrModelVersion { v2, v3, tdtCtc110m, tdtJa };

namespace asr_model_version {

// "v2", "v3", "tdtCtc110m", "tdtJa".
std::string_view caseName(AsrModelVersion version);
// 1024, 8192, 1024, 3072.
std::int64_t blankId(AsrModelVersion version);
// Prediction-network layers: 1 for tdtCtc110m, 2 otherwise.
std::int64_t decoderLayers(AsrModelVersion version);
// 512 for tdtCtc110m, 1024 otherwise.
std::int64_t encoderHiddenSize(AsrModelVersion version);
// True for tdtCtc110m, whose preprocessor contains the encoder.
bool hasFusedEncoder(AsrModelVersion version);

std::string decoderFile(AsrModelVersion version);
std::string jointFile(AsrModelVersion version);
// "vocab.json" for tdtJa, "parakeet_vocab.json" otherwise.
std::string vocabularyFile(AsrModelVersion version);

}  // namespace asr_model_version
}  // namespace rivulet
