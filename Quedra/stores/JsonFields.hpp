// The stores' names for the platform's strict JSON readers. Readers throw
// platform::JsonFieldError when a member is missing or of another type, so that a decoder
// can treat any throw as "does not decode"; the two writing checks throw quedra::Error, as
// every failure of an encoder does. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Quedra/core/Error.hpp"
#include "platform/core/JsonFields.hpp"

namespace quedra::json_fields {

using platform::json_fields::member;
using platform::json_fields::number;
using platform::json_fields::string;
using platform::json_fields::uuid;

// A JSON number holding a whole value that fits a signed 64-bit integer; 3.0 reads as 3.
inline std::int64_t integer(const nlohmann::json& object, std::string_view key) {
  return platform::json_fields::wholeNumber(object, key);
}

// Compact text of a value being written; throws quedra::Error naming `what` when a string
// in it is not valid UTF-8.
inline std::string compact(const nlohmann::ordered_json& value, std::string_view what) {
  try {
    return platform::json_fields::compact(value, what);
  } catch (const platform::JsonFieldError& error) {
    throw Error(error.what());
  }
}

// `value` for writing; throws quedra::Error for NaN and the infinities.
inline double finite(double value, std::string_view key) {
  try {
    return platform::json_fields::finite(value, key);
  } catch (const platform::JsonFieldError& error) {
    throw Error(error.what());
  }
}

}  // namespace quedra::json_fields
