// One declaration per compiled model of a family's name table: the folder's name as it lies
// in the repository and the model name the loaders know it by, derived from it, so the two
// can never disagree. `RIVULET_COMPILED_MODEL(encoder, encoderFile, "Encoder.mlmodelc");`
// declares `encoderFile` ("Encoder.mlmodelc") and `encoder` ("Encoder"). Constants.
#pragma once

#include <string_view>

#include "Rivulet/models/ForEachName.hpp"
#include "platform/contract/ConverterContract.hpp"

#define RIVULET_COMPILED_MODEL(name, file, folder) \
  inline constexpr std::string_view file = folder; \
  inline constexpr std::string_view name = ::platform::contract::modelName(file)

// A family whose folders its contract names as the models are called:
// `RIVULET_COMPILED_MODELS(files, encoder, decoder);` declares `encoderFile` = files::encoder
// and `encoder`, then the same for the decoder.
#define RIVULET_COMPILED_MODELS(files, ...) \
  RIVULET_FOR_EACH_NAME(RIVULET_COMPILED_MODEL_OF, files, __VA_ARGS__)
#define RIVULET_COMPILED_MODEL_OF(files, name) RIVULET_COMPILED_MODEL(name, name##File, files::name)

// A family whose folders are its own: `RIVULET_COMPILED_FOLDERS((encoder, "Encoder.mlmodelc"),
// (decoder, "Decoder.mlmodelc"));` declares `encoderFile`, `encoder`, `decoderFile` and `decoder`.
#define RIVULET_COMPILED_FOLDERS(...) RIVULET_FOR_EACH_NAME(RIVULET_COMPILED_FOLDER_OF, , __VA_ARGS__)
#define RIVULET_COMPILED_FOLDER_OF(unused, nameAndFolder) RIVULET_COMPILED_FOLDER nameAndFolder
#define RIVULET_COMPILED_FOLDER(name, folder) RIVULET_COMPILED_MODEL(name, name##File, folder)
