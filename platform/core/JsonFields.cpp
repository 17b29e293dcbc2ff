/*
 * Reads typed members from parsed JSON strictly, throwing a JsonFieldError that says what is wrong
 * instead of converting or defaulting. Each reader exists once as a template, and the public
 * overloads apply it to both the sorted and the insertion-ordered JSON type. The typed readers go
 * through memberOf(), so a non-object and a missing key fail alike in all of them. compact() and
 * finite() guard the writing side.
 */
#include "platform/core/JsonFields.hpp"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace platform::json_fields {
namespace {

// The result refers into `object` and is valid only while that lives unchanged. A null member is
// returned like any other, so the typed readers report it as mistyped, not missing.
template <class Json>
const Json& memberOf(const Json& object, std::string_view key) {
  if (!object.is_object()) throw JsonFieldError::notAnObject();
  const auto found = object.find(key);
  if (found == object.end()) throw JsonFieldError::missingMember(key);
  return *found;
}

template <class Json>
bool hasValueIn(const Json& object, std::string_view key) {
  // Unlike memberOf(), a non-object is no error here; it simply has no value, as with an absent or
  // null member.
  if (!object.is_object()) return false;
  const auto found = object.find(key);
  return found != object.end() && !found->is_null();
}

template <class Json>
std::string stringIn(const Json& object, std::string_view key) {
  const auto& value = memberOf(object, key);
  if (!value.is_string()) throw JsonFieldError::mistyped(key, "a string");
  return value.template get<std::string>();
}

template <class Json>
double numberIn(const Json& object, std::string_view key) {
  const auto& value = memberOf(object, key);
  // Integers pass too, so 3 reads as 3.0; beyond 2^53 a double may round them.
  if (!value.is_number()) throw JsonFieldError::mistyped(key, "a number");
  return value.template get<double>();
}

template <class Json>
std::int64_t integerIn(const Json& object, std::string_view key) {
  const auto& value = memberOf(object, key);
  // Goes by how the number was stored: 3.0 is a float and is refused here, while wholeNumberIn()
  // accepts it.
  if (!value.is_number_integer()) throw JsonFieldError::mistyped(key, "an integer");
  return value.template get<std::int64_t>();
}

template <class Json>
std::int64_t wholeNumberIn(const Json& object, std::string_view key) {
  const auto& value = memberOf(object, key);
  // is_number_integer() is also true for unsigned values, which need the range check below, so
  // they are excluded here.
  if (value.is_number_integer() && !value.is_number_unsigned()) return value.template get<std::int64_t>();
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.template get<std::uint64_t>();
    if (unsignedValue <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return static_cast<std::int64_t>(unsignedValue);
    }
  } else if (value.is_number_float()) {
    // 3.0 is a whole number written with a fraction; it still reads as 3.
    const double real = value.template get<double>();
    // The upper bound is exclusive because 2^63 is a double but one more than the largest int64,
    // while -2^63 fits exactly. NaN fails the first comparison and infinities fail the range, so
    // the cast is always defined.
    if (std::trunc(real) == real && real >= -9.2233720368547758e18 && real < 9.2233720368547758e18) {
      return static_cast<std::int64_t>(real);
    }
  }
  // Reached by 3.5, by numbers out of range such as 2^63, and by values that are not numbers.
  throw JsonFieldError::mistyped(key, "an integer");
}

template <class Json>
Uuid uuidIn(const Json& object, std::string_view key) {
  // Text that is not a UUID gets the same kind of error as a member that is no string, but with "a
  // UUID" as what was expected.
  auto parsed = Uuid::parse(stringIn(object, key));
  if (!parsed) throw JsonFieldError::mistyped(key, "a UUID");
  return *parsed;
}

}  // namespace

const nlohmann::json& member(const nlohmann::json& object, std::string_view key) {
  return memberOf(object, key);
}
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, std::string_view key) {
  return memberOf(object, key);
}

bool hasValue(const nlohmann::json& object, std::string_view key) { return hasValueIn(object, key); }
bool hasValue(const nlohmann::ordered_json& object, std::string_view key) { return hasValueIn(object, key); }

std::string string(const nlohmann::json& object, std::string_view key) { return stringIn(object, key); }
std::string string(const nlohmann::ordered_json& object, std::string_view key) {
  return stringIn(object, key);
}

double number(const nlohmann::json& object, std::string_view key) { return numberIn(object, key); }
double number(const nlohmann::ordered_json& object, std::string_view key) { return numberIn(object, key); }

std::int64_t integer(const nlohmann::json& object, std::string_view key) { return integerIn(object, key); }
std::int64_t integer(const nlohmann::ordered_json& object, std::string_view key) {
  return integerIn(object, key);
}

std::int64_t wholeNumber(const nlohmann::json& object, std::string_view key) {
  return wholeNumberIn(object, key);
}
std::int64_t wholeNumber(const nlohmann::ordered_json& object, std::string_view key) {
  return wholeNumberIn(object, key);
}

Uuid uuid(const nlohmann::json& object, std::string_view key) { return uuidIn(object, key); }
Uuid uuid(const nlohmann::ordered_json& object, std::string_view key) { return uuidIn(object, key); }

std::string compact(const nlohmann::ordered_json& value, std::string_view what) {
  try {
    // dump() throws on strings that are not valid UTF-8; `what` tells the reader which value was
    // being written.
    return value.dump();
  } catch (const nlohmann::json::exception& error) {
    throw JsonFieldError::notEncodable(what, error.what());
  }
}

double finite(double value, std::string_view key) {
  // JSON has no NaN or infinity, and dump() would write them as null, so they are stopped before
  // they enter a document.
  if (!std::isfinite(value)) throw JsonFieldError::notFinite(key);
  return value;
}

}  // namespace platform::json_fields
