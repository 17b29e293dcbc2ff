// The reader of a JSON array of numbers that the diarization records share. Throws
// platform::JsonFieldError naming the key for a missing array or a member that is no number.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet::detail {

template <typename T>
std::vector<T> readNumbers(const nlohmann::ordered_json& json, const char* key) {
  const auto& values = member(json, key);
  requireKind(values.is_array(), values, key, "an array of numbers");
  std::vector<T> numbers;
  numbers.reserve(values.size());
  for (const auto& value : values) {
    requireKind(value.is_number(), value, key, "an array of numbers");
    numbers.push_back(value.get<T>());
  }
  return numbers;
}

}  // namespace rivulet::detail
