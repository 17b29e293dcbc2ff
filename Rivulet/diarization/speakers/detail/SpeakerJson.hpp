// Readers shared by the speaker records' JSON forms, beside the package's JSON readers.
// Throw platform::JsonFieldError naming the key for a missing or mistyped value.
#pragma once

#include <nlohmann/json.hpp>

#include "Rivulet/core/JsonFields.hpp"
#include "platform/core/Date.hpp"
#include "platform/core/Uuid.hpp"

namespace rivulet::detail {

inline platform::Uuid readUuid(const nlohmann::ordered_json& json, const char* key) {
  const auto uuid = platform::Uuid::parse(readString(json, key));
  requireKind(uuid.has_value(), json, key, "a UUID");
  return *uuid;
}

inline platform::Date readDate(const nlohmann::ordered_json& json, const char* key) {
  return platform::Date{readNumber(json, key)};
}

inline bool readBool(const nlohmann::ordered_json& json, const char* key) {
  const auto& value = member(json, key);
  requireKind(value.is_boolean(), value, key, "a boolean");
  return value.get<bool>();
}

}  // namespace rivulet::detail
