// The Parakeet model families a model set can belong to, with their fixed numbers. Their
// repositories and file names come from the model catalogue (Repo, ModelNames); the
// functions below only pick the version's entry. Stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Rivulet/models/ModelNameSet.hpp"
#include "Rivulet/models/ParakeetEncoderPrecision.hpp"
#include "Rivulet/models/Repo.hpp"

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

// The version's hub repository: parakeetV2, parakeetV3, parakeetTdtCtc110m, parakeetJa.
Repo repository(AsrModelVersion version);

// The set's folder in the models folder: the repository's, with "-float32" after it for a
// float32 set, so that one can be installed beside the int8 set.
std::string folderName(AsrModelVersion version, ParakeetEncoderPrecision precision);

std::string preprocessorFile(AsrModelVersion version);
std::string decoderFile(AsrModelVersion version);
std::string jointFile(AsrModelVersion version);
// "vocab.json" for tdtJa, "parakeet_vocab.json" otherwise.
std::string vocabularyFile(AsrModelVersion version);
// The encoder file: by precision for v3, "Encoder.mlmodelc" for v2 and tdtJa, none for
// tdtCtc110m.
std::optional<std::string> encoderFile(AsrModelVersion version, ParakeetEncoderPrecision precision);
// The hub variant passed with downloads and loads: the precision's raw value for v3.
std::optional<std::string> hubVariant(AsrModelVersion version, ParakeetEncoderPrecision precision);
// The compiled models that must all be present for the set to count as downloaded: the
// repository's required names for the variant.
ModelNameSet requiredModelNames(AsrModelVersion version, ParakeetEncoderPrecision precision);

}  // namespace asr_model_version
}  // namespace rivulet
