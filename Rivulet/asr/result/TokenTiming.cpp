#include "Rivulet/asr/result/TokenTiming.hpp"

#include "Rivulet/core/JsonFields.hpp"

namespace rivulet {

void to_json(nlohmann::ordered_json& json, const TokenTiming& timing) {
  json = nlohmann::ordered_json::object();
  json["token"] = timing.token;
  json["tokenId"] = timing.tokenId;
  json["startTime"] = timing.startTime;
  json["endTime"] = timing.endTime;
  json["confidence"] = timing.confidence;
}

void from_json(const nlohmann::ordered_json& json, TokenTiming& timing) {
  timing.token = detail::readString(json, "token");
  timing.tokenId = detail::readInteger(json, "tokenId");
  timing.startTime = detail::readNumber(json, "startTime");
  timing.endTime = detail::readNumber(json, "endTime");
  timing.confidence = static_cast<float>(detail::readNumber(json, "confidence"));
}

}  // namespace rivulet
