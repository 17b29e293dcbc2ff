/*
 * Reads typed members out of parsed JSON objects and checks values on their way to being written,
 * reporting a mismatch by throwing Error. The typed readers start from `member`, which settles
 * that the object and the key exist before a type is looked at, and `uuid` builds on `string`.
 * `mistyped` never returns, so the code after a type check can rely on the type.
 */
#include "Quedra/stores/JsonFields.hpp"

#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "Quedra/core/Error.hpp"

namespace quedra::json_fields {
namespace {

[[noreturn]] void mistyped(std::string_view key, std::string_view expected) {
  throw Error("member \"" + std::string(key) + "\" is not " + std::string(expected));
}

}  // namespace

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  if (!object.is_object()) throw Error("not a JSON object");
  const auto found = object.find(key);
  if (found == object.end()) throw Error("missing member \"" + std::string(key) + "\"");
  return *found;
}

std::string string(const nlohmann::json& object, std::string_view key) {
  const auto& value = member(object, key);
  if (!value.is_string()) mistyped(key, "a string");
  return value.get<std::string>();
}

double number(const nlohmann::json& object, std::string_view key) {
  const auto& value = member(object, key);
  if (!value.is_number()) mistyped(key, "a number");
  return value.get<double>();
}

std::int64_t integer(const nlohmann::json& object, std::string_view key) {
  const auto& value = member(object, key);
  // The library also answers true to is_number_integer for unsigned values, and its parser stores
  // non-negative integers as unsigned, so those are excluded here and range-checked below.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    // 9223372036854775807 passes; 9223372036854775808 would turn negative in the cast, so it falls
    // through to the throw.
    if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(unsignedValue);
    }
  } else if (value.is_number_float()) {
    // 3.0 is a whole number written with a fraction; it still reads as 3.
    const double real = value.get<double>();
    // The lower bound is inclusive because -2^63 fits, the upper exclusive because 2^63 does not.
    // 3.5 and NaN fail the first test, the infinities the range.
    if (std::trunc(real) == real && real >= -9.2233720368547758e18 && real < 9.2233720368547758e18) {
      return static_cast<std::int64_t>(real);
    }
  }
  mistyped(key, "an integer");
}

platform::Uuid uuid(const nlohmann::json& object, std::string_view key) {
  auto parsed = platform::Uuid::parse(string(object, key));
  if (!parsed) mistyped(key, "a UUID");
  return *parsed;
}

std::string compact(const nlohmann::ordered_json& value, std::string_view what) {
  try {
    // dump throws on text that is not valid UTF-8.
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    throw Error(std::string(what) + " cannot be encoded: " + error.what());
  }
}

double finite(double value, std::string_view key) {
  // The library would write NaN or an infinity as null, which `number` then refuses to read.
  if (!std::isfinite(value)) throw Error("member \"" + std::string(key) + "\" is not a finite number");
  return value;
}

}  // namespace quedra::json_fields
