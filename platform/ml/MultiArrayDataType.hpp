// Element types of multi-arrays and model features.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

enum class MultiArrayDataType { float16, float32, float64, int32, int64, int8 };

// Bytes per element: 2, 4, 8, 4, 8, 1.
std::size_t elementSize(MultiArrayDataType type);
// "float16", "float32", "float64", "int32", "int64", "int8": the names model.json uses.
std::string_view dataTypeName(MultiArrayDataType type);
std::optional<MultiArrayDataType> dataTypeNamed(std::string_view name);

}  // namespace platform
