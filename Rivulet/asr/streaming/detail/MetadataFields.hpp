// The integer fields of a streaming model set's metadata.json: read as whole numbers only
// (an integral float counts, anything else is absent), and checked against bounds that keep
// every product of the set's geometry far from overflow.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string_view>
#include <vector>

namespace rivulet::detail::metadata_fields {

inline constexpr std::int64_t kMaxFrames = 1 << 20;
inline constexpr std::int64_t kMaxDimension = 1 << 16;
inline constexpr std::int64_t kMaxShapeElements = std::int64_t{1} << 32;

std::optional<std::int64_t> integer(const nlohmann::json& value);
// Absent when the key is missing or its value is no whole number.
std::optional<std::int64_t> field(const nlohmann::json& object, std::string_view key);
// Absent unless the key holds an array of whole numbers.
std::optional<std::vector<std::int64_t>> integers(const nlohmann::json& object, std::string_view key);

// Throw StreamingAsrError::invalidMetadata naming the file and the key.
void requireRange(const std::filesystem::path& path, std::string_view key, std::int64_t value,
                  std::int64_t low, std::int64_t high);
// Not empty, every dimension 1 to kMaxDimension, at most kMaxShapeElements elements.
void requireShape(const std::filesystem::path& path, std::string_view key,
                  const std::vector<std::int64_t>& shape);

}  // namespace rivulet::detail::metadata_fields
