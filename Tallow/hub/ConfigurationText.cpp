#include "Tallow/hub/ConfigurationText.hpp"

#include <nlohmann/json.hpp>

#include "Tallow/hub/HubClientError.hpp"
#include "platform/core/BoundedJson.hpp"

namespace tallow {

Config configurationFromText(const std::string& text, const std::filesystem::path& fileUrl) {
  nlohmann::json json;
  try {
    // nlohmann keeps a U+FEFF that begins a string value, so no doubling pass is needed.
    json = platform::parseBoundedJson(text, kMaxConfigurationDepth);
  } catch (const platform::JsonTooDeep&) {
    throw HubClientError::parse();
  } catch (const nlohmann::json::exception&) {
    throw HubClientError::jsonSerialization(
        "file://" + fileUrl.string(),
        "JSON Serialization failed for file://" + fileUrl.string() +
            ". Please verify that you have set the HF_TOKEN environment variable.");
  }
  if (!json.is_object()) throw HubClientError::parse();
  // Bounded alike above, so the conversion takes whatever parsed.
  return Config::fromJsonTree(json);
}

}  // namespace tallow
