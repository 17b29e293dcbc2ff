// Strict readers of required JSON members for the package's coded values: a missing key is
// nlohmann's out_of_range error and a value of another kind its type_error, so a reading
// never substitutes a default or converts a boolean into a number. Include from .cpp files
// only (it pulls in nlohmann/json.hpp).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace rivulet::detail {

inline const nlohmann::ordered_json& member(const nlohmann::ordered_json& json, const char* key) {
  if (!json.is_object()) {
    throw nlohmann::ordered_json::type_error::create(302, std::string("expected an object, got ") + json.type_name(),
                                                     &json);
  }
  return json.at(key);
}

inline void requireKind(bool matches, const nlohmann::ordered_json& value, const char* key, const char* kind) {
  if (!matches) {
    throw nlohmann::ordered_json::type_error::create(
        302, std::string("\"") + key + "\" must be " + kind + ", got " + value.type_name(), &value);
  }
}

inline std::string readString(const nlohmann::ordered_json& json, const char* key) {
  const auto& value = member(json, key);
  requireKind(value.is_string(), value, key, "a string");
  return value.get<std::string>();
}

inline double readNumber(const nlohmann::ordered_json& json, const char* key) {
  const auto& value = member(json, key);
  requireKind(value.is_number(), value, key, "a number");
  return value.get<double>();
}

inline std::int64_t readInteger(const nlohmann::ordered_json& json, const char* key) {
  const auto& value = member(json, key);
  requireKind(value.is_number_integer(), value, key, "an integer");
  return value.get<std::int64_t>();
}

// True when `key` holds a value other than null (an optional member that is present).
inline bool hasValue(const nlohmann::ordered_json& json, const char* key) {
  const auto found = json.find(key);
  return found != json.end() && !found->is_null();
}

}  // namespace rivulet::detail
