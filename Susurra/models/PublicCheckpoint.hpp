// The published checkpoint a Whisper set of the catalogue is converted from: no hub
// repository holds our folder format, so a set is made from the model-hub folder of its
// public checkpoint. A plain value; thread-safe.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace susurra {

struct PublicCheckpoint {
  std::string repository;  // "openai/whisper-large-v3-turbo"
  std::string precision;   // the converter's weights: "float32", or "int8" for the catalogue's int8 set
  // The converter's peak resident memory making the set, in GB, as measured; 0 where it was not.
  double conversionPeakGigabytes = 0;

  // The checkpoint of a catalogue model ("openai_whisper-base.en"); none for the models
  // the converter cannot make.
  static std::optional<PublicCheckpoint> of(const std::string& model);

  // The files of a checkpoint folder the converter reads: config.json, the safetensors
  // weights (one file, or shards with their index) and the tokenizer files.
  static const std::vector<std::string>& globs();
};

}  // namespace susurra
