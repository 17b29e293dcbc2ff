/*
 * Converts a channel choice to and from JSON as an object whose single key names the case and
 * whose payload sits under "_0".
 */
#include "Susurra/audio/AudioInputOptions.hpp"

#include <nlohmann/json.hpp>

namespace susurra {

nlohmann::json ChannelMode::toJson() const {
  nlohmann::json payload = nlohmann::json::object();
  if (isSpecificChannel()) {
    payload["_0"] = channel();
    return {{"specificChannel", payload}};
  }
  if (channels()) payload["_0"] = *channels();
  return {{"sumChannels", payload}};
}

ChannelMode ChannelMode::fromJson(const nlohmann::json& json) {
  const bool specific = json.is_object() && json.contains("specificChannel");
  const bool sum = json.is_object() && json.contains("sumChannels");
  // Equal flags mean both keys or neither; a value that isn't an object has neither.
  if (specific == sum) {
    throw nlohmann::json::type_error::create(302, "Invalid number of keys found, expected one.", &json);
  }
  if (specific) return specificChannel(json.at("specificChannel").at("_0").get<int>());
  const auto& payload = json.at("sumChannels");
  // A missing or null list both mean all channels.
  if (!payload.contains("_0") || payload.at("_0").is_null()) return sumChannels();
  return sumChannels(payload.at("_0").get<std::vector<int>>());
}

}  // namespace susurra
