// What a compiled model declares in its model.json: its inputs, outputs and states with
// element types and shapes, its extra functions and its metadata.
//
//   {
//     "inputs":  [{"name": "audio", "type": "float32", "shape": [1, -1]}],
//     "outputs": [{"name": "mel", "type": "float32", "shape": [1, 128, -1]}],
//     "states":  [{"name": "cache", "type": "float16", "shape": [2, 1, 640]}],
//     "functions": ["decode_step"],
//     "metadata": {"version": "3"}
//   }
//
// A shape dimension of -1 is flexible. "states", "functions" and "metadata" may be
// absent; state shapes are fixed. Plain values; thread-compatible.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ml/MultiArrayDataType.hpp"

namespace platform {

struct FeatureDescription {
  std::string name;
  MultiArrayDataType type = MultiArrayDataType::float32;
  std::vector<std::int64_t> shape{};  // -1 marks a flexible dimension

  // True when `shape` has this rank and matches every fixed dimension.
  bool accepts(const std::vector<std::int64_t>& shape) const;

  friend bool operator==(const FeatureDescription&, const FeatureDescription&) = default;
};

struct ModelDescription {
  std::vector<FeatureDescription> inputs{};
  std::vector<FeatureDescription> outputs{};
  std::vector<FeatureDescription> states{};
  std::vector<std::string> functions{};
  std::map<std::string, std::string> metadata{};

  const FeatureDescription* input(std::string_view name) const;
  const FeatureDescription* output(std::string_view name) const;
  const FeatureDescription* state(std::string_view name) const;

  // Parses model.json. Throws ModelError(invalidDescription) naming what is wrong:
  // malformed JSON, a missing or mistyped member, an unknown element type, a duplicate
  // name, a dimension below -1, a flexible state dimension, a non-string metadata value.
  static ModelDescription parse(std::string_view json);
  // The text of the model.json at `file`; nullopt when there is none. Throws
  // ModelError(invalidDescription) for one that cannot be read as files::read reads, no
  // regular file among them, or that is larger than any description.
  static std::optional<std::string> readFile(const std::filesystem::path& file);
  // The JSON text that `parse` reads back to an equal description.
  std::string toJson() const;

  friend bool operator==(const ModelDescription&, const ModelDescription&) = default;
};

}  // namespace platform
