/*
 * Checks the typed readers and the writing checks for JSON members, for both nlohmann flavours.
 * Readers either return a value of the exact type or throw a JsonFieldError, whose kind is for
 * code and whose message names the member. The writing checks refuse numbers and text that JSON
 * cannot hold. The refusals go through failureOf, which turns the thrown error into its kind.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "platform/core/JsonFields.hpp"

namespace platform {
namespace {

using Kind = JsonFieldError::Kind;

// Runs the call and returns the kind of the JsonFieldError it throws; another exception passes
// through and fails the test. If nothing is thrown, the failure is recorded first, and
// notEncodable is returned just to have a value.
template <class Call>
Kind failureOf(Call&& call) {
  try {
    call();
  } catch (const JsonFieldError& error) {
    return error.kind();
  }
  ADD_FAILURE() << "no JsonFieldError";
  return Kind::notEncodable;
}

TEST(JsonFieldsTest, ReadersRefuseWhatTheyWouldOtherwiseConvert) {
  // The member big is 2^64 - 1, which the parser keeps as an unsigned integer. It does not fit a
  // signed 64-bit one, so wholeNumber must refuse it and not wrap it to -1.
  const auto object = nlohmann::ordered_json::parse(
      R"({"s": "text", "n": 2.5, "i": 7, "w": 3.0, "b": true, "null": null, "big": 18446744073709551615})");
  EXPECT_EQ(json_fields::string(object, "s"), "text");
  EXPECT_EQ(json_fields::number(object, "n"), 2.5);
  EXPECT_EQ(json_fields::number(object, "i"), 7.0);
  EXPECT_EQ(json_fields::integer(object, "i"), 7);
  // The parser stores 3.0 as a floating-point number. wholeNumber takes it because it has no
  // fraction; integer goes by the stored type and refuses it in the table below.
  EXPECT_EQ(json_fields::wholeNumber(object, "w"), 3);
  EXPECT_TRUE(json_fields::hasValue(object, "s"));
  // Null counts as no value, just like an absent member, and a value that is not an object gives
  // false and no error.
  EXPECT_FALSE(json_fields::hasValue(object, "null"));
  EXPECT_FALSE(json_fields::hasValue(object, "absent"));
  EXPECT_FALSE(json_fields::hasValue(nlohmann::ordered_json::array(), "s"));

  const struct {
    const char* name;
    std::function<void()> read;
    Kind kind;
    const char* message;
  } cases[] = {
      {"not an object", [] { json_fields::string(nlohmann::ordered_json::array(), "s"); }, Kind::notAnObject,
       "not a JSON object"},
      {"missing", [&] { json_fields::number(object, "absent"); }, Kind::missingMember,
       "missing member \"absent\""},
      {"boolean as number", [&] { json_fields::number(object, "b"); }, Kind::mistyped,
       "member \"b\" is not a number"},
      {"number as string", [&] { json_fields::string(object, "n"); }, Kind::mistyped,
       "member \"n\" is not a string"},
      {"fraction as integer", [&] { json_fields::integer(object, "w"); }, Kind::mistyped,
       "member \"w\" is not an integer"},
      {"fraction as whole number", [&] { json_fields::wholeNumber(object, "n"); }, Kind::mistyped,
       "member \"n\" is not an integer"},
      {"past the signed range", [&] { json_fields::wholeNumber(object, "big"); }, Kind::mistyped,
       "member \"big\" is not an integer"},
      {"null as string", [&] { json_fields::string(object, "null"); }, Kind::mistyped,
       "member \"null\" is not a string"},
      {"text as UUID", [&] { json_fields::uuid(object, "s"); }, Kind::mistyped, "member \"s\" is not a UUID"},
  };
  // Each reader runs twice, for the kind and then for the message. The second run needs no check
  // that it threw, since failureOf has already recorded that.
  for (const auto& row : cases) {
    EXPECT_EQ(failureOf(row.read), row.kind) << row.name;
    try {
      row.read();
    } catch (const JsonFieldError& error) {
      EXPECT_STREQ(error.what(), row.message) << row.name;
    }
  }
}

TEST(JsonFieldsTest, BothJsonFlavoursReadAlike) {
  const auto plain = nlohmann::json::parse(R"({"id": "0E4A9D7C-55D6-4B47-9E4B-1B7C3D1E2F30", "i": 4})");
  EXPECT_EQ(json_fields::uuid(plain, "id").string(), "0E4A9D7C-55D6-4B47-9E4B-1B7C3D1E2F30");
  EXPECT_EQ(json_fields::wholeNumber(plain, "i"), 4);
  EXPECT_EQ(failureOf([&] { json_fields::member(plain, "x"); }), Kind::missingMember);
}

TEST(JsonFieldsTest, WritingChecksRefuseWhatJsonCannotHold) {
  EXPECT_EQ(json_fields::finite(1.5, "d"), 1.5);
  // JSON has no form for these, and nlohmann would write them as null without an error.
  for (const double bad : {std::nan(""), std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(failureOf([&] { json_fields::finite(bad, "d"); }), Kind::notFinite);
  }
  // ordered_json keeps the order of insertion, so b stays before a; plain json would sort the
  // keys.
  EXPECT_EQ(json_fields::compact(nlohmann::ordered_json{{"b", 1}, {"a", 2}}, "record"), R"({"b":1,"a":2})");
  try {
    // The byte 0xff occurs nowhere in valid UTF-8, so the library refuses to write it.
    json_fields::compact(nlohmann::ordered_json{{"t", "bad \xff"}}, "record");
    ADD_FAILURE() << "encoded invalid UTF-8";
  } catch (const JsonFieldError& error) {
    EXPECT_EQ(error.kind(), Kind::notEncodable);
    // rfind from position 0 tests for a prefix; the rest of the message is left open.
    EXPECT_EQ(std::string(error.what()).rfind("record cannot be encoded: ", 0), 0u) << error.what();
  }
}

}  // namespace
}  // namespace platform
