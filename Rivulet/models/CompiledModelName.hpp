// One declaration per compiled model of a family's name table: the folder's name as it lies
// in the repository and the model name the loaders know it by, derived from it, so the two
// can never disagree. `RIVULET_COMPILED_MODEL(encoder, encoderFile, "Encoder.mlmodelc");`
// declares `encoderFile` ("Encoder.mlmodelc") and `encoder` ("Encoder"). Constants.
#pragma once

#include <string_view>

#include "platform/contract/ConverterContract.hpp"

#define RIVULET_COMPILED_MODEL(name, file, folder) \
  inline constexpr std::string_view file = folder; \
  inline constexpr std::string_view name = ::platform::contract::modelName(file)
