// The header of a safetensors file, parsed and checked against the file's size. Pure.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace rivulet::detail {

struct SafetensorsTensor {
  std::string dtype;  // verbatim, e.g. "F32"
  std::vector<std::int64_t> shape;
  std::int64_t byteOffset = 0;  // from the start of the file
  std::int64_t byteCount = 0;
};

// Every tensor of `file` by name. `label` starts each message ("<label>.safetensors: ...").
// Throws ReridaVorConstantsLoader::LoadError.
std::map<std::string, SafetensorsTensor> parseSafetensors(std::span<const std::uint8_t> file,
                                                          const std::string& label);

// "[2, 1, 125, 16, 64]".
std::string formatShape(const std::vector<std::int64_t>& shape);

}  // namespace rivulet::detail
