/*
 * Turns loosely typed JSON into checked integers. The readers all convert through integer and
 * return an empty optional for anything unusable, which leaves the default to the caller; the
 * require functions throw instead, so running them last holds defaults to the same bounds as
 * values read.
 */
#include "Rivulet/asr/streaming/detail/MetadataFields.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "Rivulet/asr/ASRError.hpp"
#include "Rivulet/asr/streaming/StreamingAsrError.hpp"
#include "platform/core/BoundedJson.hpp"
#include "platform/core/Error.hpp"
#include "platform/core/Files.hpp"

namespace rivulet::detail::metadata_fields {

std::optional<std::int64_t> integer(const nlohmann::json& value) {
  if (value.is_number_integer()) {
    // A non-negative literal is parsed as unsigned, and get<std::int64_t> would wrap one above
    // INT64_MAX to a negative number.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
      return std::nullopt;
    return value.get<std::int64_t>();
  }
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // 1e3 gives 1000 and 2.5 gives nothing. The 9.0e18 limit lies below 2^63, about 9.22e18, so
    // the cast cannot overflow.
    if (std::isfinite(number) && std::trunc(number) == number && std::fabs(number) < 9.0e18)
      return static_cast<std::int64_t>(number);
  }
  return std::nullopt;
}

std::optional<std::int64_t> field(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  return found == object.end() ? std::nullopt : integer(*found);
}

std::optional<std::vector<std::int64_t>> integers(const nlohmann::json& object, std::string_view key) {
  const auto found = object.find(key);
  if (found == object.end() || !found->is_array()) return std::nullopt;
  std::vector<std::int64_t> values;
  for (const auto& element : *found) {
    const auto value = integer(element);
    // One bad element drops the whole array: [1, 24, "x"] counts as absent, not as a shorter list.
    if (!value) return std::nullopt;
    values.push_back(*value);
  }
  return values;
}

nlohmann::json readObject(const std::filesystem::path& path, const std::string& notAnObject) {
  // A folder, a pipe or a device in its place counts as no file.
  const std::optional<std::string> text = platform::files::readOr(path, [](const platform::PosixError&) {});
  if (!text) throw StreamingAsrError::unreadableFile(path.string());
  nlohmann::json json = platform::parseBoundedJson(*text, std::nothrow);
  // A discarded value is no object either, so this test must come first to keep the two errors
  // apart.
  if (json.is_discarded()) throw StreamingAsrError::invalidMetadata(path.string(), "not JSON");
  if (!json.is_object()) throw ASRError::processingFailed(notAnObject);
  return json;
}

void requireRange(const std::filesystem::path& path, std::string_view key, std::int64_t value,
                  std::int64_t low, std::int64_t high) {
  if (value < low || value > high)
    throw StreamingAsrError::invalidMetadata(path.string(), std::string(key) + " " + std::to_string(value) +
                                                                " is outside " + std::to_string(low) +
                                                                " to " + std::to_string(high));
}

void requireShape(const std::filesystem::path& path, std::string_view key,
                  const std::vector<std::int64_t>& shape) {
  if (shape.empty()) throw StreamingAsrError::invalidMetadata(path.string(), std::string(key) + " is empty");
  std::int64_t elements = 1;
  for (const std::int64_t dimension : shape) {
    requireRange(path, key, dimension, 1, kMaxDimension);
    // Cannot overflow: elements is at most 2^32 here and the dimension at most 2^16, so the
    // product stays within 2^48. Testing after each factor keeps this true for any rank.
    elements *= dimension;
    if (elements > kMaxShapeElements)
      throw StreamingAsrError::invalidMetadata(path.string(), std::string(key) + " is too large");
  }
}

}  // namespace rivulet::detail::metadata_fields
