// Strict readers of one member of a decoded JSON object, shared by the stores' decoders.
// Each throws quedra::Error when the member is missing or of another type, so that a
// decoder can treat any such throw as "does not decode". nlohmann's own conversions are
// too lenient for stored data (a boolean reads as a number, 2.5 as the integer 2).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Uuid.hpp"

namespace quedra::json_fields {

// The member `key` of `object`; throws when `object` is not an object or lacks it.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);

std::string string(const nlohmann::json& object, std::string_view key);
// Any JSON number.
double number(const nlohmann::json& object, std::string_view key);
// A JSON number holding a whole value that fits a signed 64-bit integer.
std::int64_t integer(const nlohmann::json& object, std::string_view key);
// A UUID string in either letter case.
platform::Uuid uuid(const nlohmann::json& object, std::string_view key);

// Compact text of a value being written; throws quedra::Error naming `what` when a string
// in it is not valid UTF-8.
std::string compact(const nlohmann::ordered_json& value, std::string_view what);

// `value` for writing; throws quedra::Error for NaN and the infinities, which JSON cannot
// hold (the encoder would write null, a record that no reader accepts afterwards).
double finite(double value, std::string_view key);

}  // namespace quedra::json_fields
