/*
 * Converts token timings to and from JSON through one table of keys and members, shared by both
 * directions.
 */
#include "Rivulet/asr/result/TokenTiming.hpp"

#include <tuple>

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {

namespace {

// These strings are the stored key names; changing one breaks reading of JSON written before.
constexpr std::tuple kFields{
    detail::field("token", &TokenTiming::token), detail::field("tokenId", &TokenTiming::tokenId),
    detail::field("startTime", &TokenTiming::startTime), detail::field("endTime", &TokenTiming::endTime),
    detail::field("confidence", &TokenTiming::confidence)};

}  // namespace

void to_json(nlohmann::ordered_json& json, const TokenTiming& timing) {
  detail::writeFields(json, timing, kFields);
}

void from_json(const nlohmann::ordered_json& json, TokenTiming& timing) {
  detail::readFields(json, timing, kFields);
}

}  // namespace rivulet
