// The package's names for the platform's strict JSON readers, used by the coded values'
// `from_json`: a missing member or a value of another kind throws platform::JsonFieldError,
// so a reading never substitutes a default or converts a boolean into a number. Pure
// functions; thread-safe.
#pragma once

#include <concepts>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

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

inline std::vector<std::string> readStrings(const nlohmann::ordered_json& json, const char* key) {
  const auto& value = member(json, key);
  requireKind(value.is_array(), value, key, "an array");
  std::vector<std::string> strings;
  for (const auto& element : value) {
    requireKind(element.is_string(), element, key, "an array of strings");
    strings.push_back(element.get<std::string>());
  }
  return strings;
}

// A record's JSON form declared once: a table of fields (a std::tuple of `field`s), each a
// key and the member it holds, walked in order by writeFields and readFields. The member's type says how it
// is read: strings, numbers (a float is read as any number and narrowed), integers, arrays of numbers or
// strings, arrays of records, nested records (through their own from_json), and std::optional of any of
// these, which is written only when set and reads a missing key or null as unset.
template <typename Record, typename Member>
struct JsonField {
  const char* key;
  Member Record::*member;
};

template <typename Record, typename Member>
constexpr JsonField<Record, Member> field(const char* key, Member Record::*member) {
  return {key, member};
}

namespace json_table {

template <typename T>
inline constexpr bool isOptional = false;
template <typename T>
inline constexpr bool isOptional<std::optional<T>> = true;

template <typename T>
inline constexpr bool isVector = false;
template <typename T>
inline constexpr bool isVector<std::vector<T>> = true;

template <typename T>
T read(const nlohmann::ordered_json& json, const char* key) {
  if constexpr (isOptional<T>) {
    if (!hasValue(json, key)) return std::nullopt;
    return read<typename T::value_type>(json, key);
  } else if constexpr (std::same_as<T, std::string>) {
    return readString(json, key);
  } else if constexpr (std::floating_point<T>) {
    return static_cast<T>(readNumber(json, key));
  } else if constexpr (std::integral<T> && !std::same_as<T, bool>) {
    return static_cast<T>(readInteger(json, key));
  } else if constexpr (isVector<T>) {
    using Element = typename T::value_type;
    if constexpr (std::floating_point<Element>) {
      return readNumbers<Element>(json, key);
    } else if constexpr (std::same_as<Element, std::string>) {
      return readStrings(json, key);
    } else {
      const auto& values = member(json, key);
      requireKind(values.is_array(), values, key, "an array");
      return values.get<T>();
    }
  } else {
    return member(json, key).get<T>();
  }
}

template <typename T>
void write(nlohmann::ordered_json& json, const char* key, const T& value) {
  if constexpr (isOptional<T>) {
    if (value) json[key] = *value;
  } else {
    json[key] = value;
  }
}

}  // namespace json_table

// Replaces `json` with an object holding the table's fields in table order.
template <typename Record, typename... Members>
void writeFields(nlohmann::ordered_json& json, const Record& record,
                 const std::tuple<JsonField<Record, Members>...>& fields) {
  json = nlohmann::ordered_json::object();
  std::apply([&](const auto&... f) { (json_table::write(json, f.key, record.*f.member), ...); }, fields);
}

// Reads every field of the table into a default-built record, in table order, so the first
// missing or mistyped member is the one reported; `record` is left as it was when reading
// throws. Keys outside the table are ignored.
template <typename Record, typename... Members>
void readFields(const nlohmann::ordered_json& json, Record& record,
                const std::tuple<JsonField<Record, Members>...>& fields) {
  Record read{};
  std::apply(
      [&](const auto&... f) {
        ((read.*f.member = json_table::read<std::remove_cvref_t<decltype(read.*f.member)>>(json, f.key)),
         ...);
      },
      fields);
  record = std::move(read);
}

}  // namespace rivulet::detail
