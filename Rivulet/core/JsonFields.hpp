// The package's names for the platform's strict JSON readers, used by the coded values'
// `from_json`: a missing member or a value of another kind throws platform::JsonFieldError,
// so a reading never substitutes a default or converts a boolean into a number. Pure
// functions; thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "platform/core/JsonFields.hpp"

namespace rivulet::detail {

inline const nlohmann::ordered_json& member(const nlohmann::ordered_json& json, const char* key) {
  return platform::json_fields::member(json, key);
}

// Throws JsonFieldError naming `key` and the `kind` it must be when `matches` is false.
inline void requireKind(bool matches, const nlohmann::ordered_json&, const char* key, const char* kind) {
  if (!matches) throw platform::JsonFieldError::mistyped(key, kind);
}

inline std::string readString(const nlohmann::ordered_json& json, const char* key) {
  return platform::json_fields::string(json, key);
}

inline double readNumber(const nlohmann::ordered_json& json, const char* key) {
  return platform::json_fields::number(json, key);
}

inline std::int64_t readInteger(const nlohmann::ordered_json& json, const char* key) {
  return platform::json_fields::integer(json, key);
}

// True when `key` holds a value other than null (an optional member that is present).
inline bool hasValue(const nlohmann::ordered_json& json, const char* key) {
  return platform::json_fields::hasValue(json, key);
}

}  // namespace rivulet::detail
