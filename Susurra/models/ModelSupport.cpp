/*
 * Builds the table of models per device and answers lookups in it. Rows come from JSON through
 * fromJson or straight from a caller, and the constructor may join them with the built-in rows. It
 * then collects the known models before it fills the default support and the disabled lists, since
 * both read that collection. A lookup scans the finished rows for the longest identifier prefix.
 * The derived data is computed once, so rows changed later through the public member leave it as
 * it was.
 */
#include "Susurra/models/ModelSupport.hpp"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "Susurra/models/Constants.hpp"
#include "Tallow/core/Logging.hpp"

namespace susurra {
namespace {

constexpr const char* kFallbackName = "susurra-coreml-fallback";

// Names already in `into` keep their place and new ones follow in the order they first appear: [a,
// b] with [b, c] becomes [a, b, c].
void appendDistinct(std::vector<std::string>& into, const std::vector<std::string>& names) {
  for (const auto& name : names) {
    if (std::find(into.begin(), into.end(), name) == into.end()) into.push_back(name);
  }
}

std::string listNotation(const std::vector<std::string>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", \"" : "\"") + items[i] + "\"";
  return out + "]";
}

}  // namespace

// Remote rows keep their order and come first. A joined row takes chips, identifiers and default
// model from the remote side; the fallback row can only add supported models.
std::vector<DeviceSupport> mergeDeviceSupports(const std::vector<DeviceSupport>& remote,
                                               const std::vector<DeviceSupport>& fallback) {
  std::set<std::string> remoteIdentifiers;
  for (const auto& row : remote) remoteIdentifiers.insert(row.identifiers.begin(), row.identifiers.end());
  std::vector<DeviceSupport> merged;
  for (const auto& row : remote) {
    // One common identifier is enough to pair two rows. Identifiers are compared as whole strings
    // here, unlike the prefix match of a lookup.
    auto sharesIdentifier = [&](const DeviceSupport& candidate) {
      return std::any_of(
          candidate.identifiers.begin(), candidate.identifiers.end(), [&](const std::string& id) {
            return std::find(row.identifiers.begin(), row.identifiers.end(), id) != row.identifiers.end();
          });
    };
    auto match = std::find_if(fallback.begin(), fallback.end(), sharesIdentifier);
    if (match == fallback.end()) {
      merged.push_back(row);
      continue;
    }
    // The disabled list stays empty at this point, because the constructor can work it out only
    // when the models of all rows are known.
    DeviceSupport joined{row.chips, row.identifiers, {row.models.defaultModel, row.models.supported, {}}};
    appendDistinct(joined.models.supported, match->models.supported);
    merged.push_back(std::move(joined));
  }
  for (const auto& row : fallback) {
    // A fallback row that shares even one identifier with a remote row is not added by itself, so
    // a device named remotely does not get a second row.
    bool mentioned = std::any_of(row.identifiers.begin(), row.identifiers.end(),
                                 [&](const std::string& id) { return remoteIdentifiers.count(id) > 0; });
    if (!mentioned) merged.push_back(row);
  }
  return merged;
}

ModelSupportConfig::ModelSupportConfig(std::string name, std::string version, std::vector<DeviceSupport> rows,
                                       bool includeFallback)
    : repoName(std::move(name)), repoVersion(std::move(version)), deviceSupports(std::move(rows)) {
  // The test asks whether repoName occurs inside the fallback name, not the reverse:
  // "susurra-coreml" passes, "my-susurra-coreml-fallback" does not.
  if (includeFallback && std::string(kFallbackName).find(repoName) != std::string::npos) {
    deviceSupports =
        mergeDeviceSupports(deviceSupports, Constants::fallbackModelSupportConfig().deviceSupports);
  }
  for (const auto& row : deviceSupports) appendDistinct(knownModels_, row.models.supported);
  // A device without a matching row is offered every known model, with nothing disabled.
  defaultSupport_ = DeviceSupport{std::nullopt, {}, {"openai_whisper-base", knownModels_, {}}};
  // With known models [a, b, c], a row that supports [b] gets the disabled list [a, c]. Clearing
  // first discards whatever the caller put there.
  for (auto& row : deviceSupports) {
    row.models.disabled.clear();
    for (const auto& name : knownModels_) {
      const auto& supported = row.models.supported;
      if (std::find(supported.begin(), supported.end(), name) == supported.end())
        row.models.disabled.push_back(name);
    }
  }
}

ModelSupportConfig ModelSupportConfig::fromJson(const nlohmann::json& json) {
  std::vector<DeviceSupport> rows;
  for (const auto& row : json.at("device_support")) {
    DeviceSupport device;
    // A missing key and an explicit null both leave chips empty.
    if (row.contains("chips") && !row.at("chips").is_null())
      device.chips = row.at("chips").get<std::string>();
    device.identifiers = row.at("identifiers").get<std::vector<std::string>>();
    const auto& models = row.at("models");
    device.models.defaultModel = models.at("default").get<std::string>();
    device.models.supported = models.at("supported").get<std::vector<std::string>>();
    rows.push_back(std::move(device));
  }
  return ModelSupportConfig(json.at("name").get<std::string>(), json.at("version").get<std::string>(),
                            std::move(rows), true);
}

nlohmann::json ModelSupportConfig::toJson() const {
  nlohmann::ordered_json rows = nlohmann::ordered_json::array();
  for (const auto& row : deviceSupports) {
    nlohmann::ordered_json object;
    if (row.chips) object["chips"] = *row.chips;
    object["identifiers"] = row.identifiers;
    object["models"] = {{"default", row.models.defaultModel}, {"supported", row.models.supported}};
    rows.push_back(std::move(object));
  }
  nlohmann::ordered_json table;
  table["name"] = repoName;
  table["version"] = repoVersion;
  table["device_support"] = std::move(rows);
  // The round trip through text turns the ordered value into the plain json type that is returned.
  return nlohmann::json::parse(table.dump());
}

ModelSupport ModelSupportConfig::modelSupport(const std::string& deviceIdentifier) const {
  const DeviceSupport* best = nullptr;
  std::size_t bestLength = 0;
  for (const auto& row : deviceSupports) {
    for (const auto& id : row.identifiers) {
      bool matches = deviceIdentifier.compare(0, id.size(), id) == 0 && deviceIdentifier.size() >= id.size();
      // For "iPhone14,2", the identifier "iPhone14" (8 characters) beats "iPhone1" (7), whichever
      // row comes first. The null test lets a zero-length identifier match as a last resort, since
      // 0 > 0 would refuse it.
      if (matches && (best == nullptr || id.size() > bestLength)) {
        best = &row;
        bestLength = id.size();
      }
    }
  }
  if (best != nullptr) {
    tallow::Logging::debug("Matched " + deviceIdentifier + " to devices: " + listNotation(best->identifiers));
    return best->models;
  }
  tallow::Logging::info("No device support found for " + deviceIdentifier + ", using default");
  return defaultSupport_.models;
}

}  // namespace susurra
