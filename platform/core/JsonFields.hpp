// Strict readers of one member of a decoded JSON object, and checks for values being
// written. nlohmann's own conversions are too lenient for stored or exchanged data (a
// boolean reads as a number, 2.5 as the integer 2, a missing member as a default): each
// reader here throws JsonFieldError instead. Every reader takes either JSON flavour, so
// callers that keep member order (`ordered_json`) and those that do not share one
// implementation. Pure functions; thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>

#include "platform/core/JsonFieldError.hpp"
#include "platform/core/Uuid.hpp"

namespace platform::json_fields {

// The member `key` of `object`; throws notAnObject or missingMember.
const nlohmann::json& member(const nlohmann::json& object, std::string_view key);
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, std::string_view key);

// True when `object` is an object whose `key` holds a value other than null (an optional
// member that is present).
bool hasValue(const nlohmann::json& object, std::string_view key);
bool hasValue(const nlohmann::ordered_json& object, std::string_view key);

std::string string(const nlohmann::json& object, std::string_view key);
std::string string(const nlohmann::ordered_json& object, std::string_view key);

// Any JSON number.
double number(const nlohmann::json& object, std::string_view key);
double number(const nlohmann::ordered_json& object, std::string_view key);

// A JSON integer (written without fraction or exponent), read as a signed 64-bit value;
// an unsigned value past the signed range wraps, as nlohmann converts it.
std::int64_t integer(const nlohmann::json& object, std::string_view key);
std::int64_t integer(const nlohmann::ordered_json& object, std::string_view key);

// A JSON number holding a whole value that fits a signed 64-bit integer; 3.0 reads as 3.
std::int64_t wholeNumber(const nlohmann::json& object, std::string_view key);
std::int64_t wholeNumber(const nlohmann::ordered_json& object, std::string_view key);

// A UUID string in either letter case.
Uuid uuid(const nlohmann::json& object, std::string_view key);
Uuid uuid(const nlohmann::ordered_json& object, std::string_view key);

// Compact text of a value being written; throws notEncodable naming `what` when a string
// in it is not valid UTF-8.
std::string compact(const nlohmann::ordered_json& value, std::string_view what);

// `value` for writing; throws notFinite for NaN and the infinities, which JSON cannot hold
// (the encoder would write null, a record that no reader accepts afterwards).
double finite(double value, std::string_view key);

}  // namespace platform::json_fields
