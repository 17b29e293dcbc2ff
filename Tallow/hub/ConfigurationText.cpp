#include "Tallow/hub/ConfigurationText.hpp"

#include <nlohmann/json.hpp>

#include "Tallow/hub/HubClientError.hpp"

namespace tallow {
namespace {

// Thrown from inside the parser to stop it at the first level past the limit.
struct TooDeep {};

}  // namespace

Config configurationFromText(const std::string& text, const std::filesystem::path& fileUrl) {
  nlohmann::json json;
  try {
    // nlohmann keeps a U+FEFF that begins a string value, so no doubling pass is needed.
    json = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, nlohmann::json&) {
      if (depth > kMaxConfigurationDepth) throw TooDeep{};
      return true;
    });
  } catch (const TooDeep&) {
    throw HubClientError::parse();
  } catch (const nlohmann::json::exception&) {
    throw HubClientError::jsonSerialization(
        "file://" + fileUrl.string(),
        "JSON Serialization failed for file://" + fileUrl.string() +
            ". Please verify that you have set the HF_TOKEN environment variable.");
  }
  if (!json.is_object()) throw HubClientError::parse();
  // The depth is bounded above, so the recursive conversion has stack enough.
  return Config::fromJsonTree(json);
}

}  // namespace tallow
