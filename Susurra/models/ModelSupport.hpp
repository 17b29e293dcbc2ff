// The device-support table: which models a device may run, read from a repository's
// "config.json" or built in, merged with the built-in rows, and matched by the longest
// identifier prefix. Plain values; thread-compatible.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

namespace susurra {

struct ModelSupport {
  std::string defaultModel;  // "default" in JSON
  std::vector<std::string> supported;
  std::vector<std::string> disabled;  // computed; never read or written as JSON

  bool operator==(const ModelSupport&) const = default;
};

struct DeviceSupport {
  std::optional<std::string> chips;
  std::vector<std::string> identifiers;
  ModelSupport models;
};

class ModelSupportConfig {
 public:
  // Stores the rows; with `includeFallback` and a name contained in the built-in table's name,
  // merges them with the built-in rows. Then computes the known models, the default support
  // and every row's disabled list.
  ModelSupportConfig(std::string repoName, std::string repoVersion, std::vector<DeviceSupport> deviceSupports,
                     bool includeFallback = true);

  // Reads the JSON table and builds it with the fallback rows included. Throws
  // nlohmann::json::exception on a missing required key or a mistyped value.
  static ModelSupportConfig fromJson(const nlohmann::json& json);
  // "name", "version", "device_support" with the rows as held.
  nlohmann::json toJson() const;

  // The support of the row whose identifier is the longest prefix of `deviceIdentifier`
  // (the first on equal length); the default support when none matches. Never throws.
  ModelSupport modelSupport(const std::string& deviceIdentifier) const;

  std::string repoName;
  std::string repoVersion;
  std::vector<DeviceSupport> deviceSupports;
  const std::vector<std::string>& knownModels() const { return knownModels_; }
  const DeviceSupport& defaultSupport() const { return defaultSupport_; }

 private:
  std::vector<std::string> knownModels_;
  DeviceSupport defaultSupport_;
};

// Merges repository rows with the built-in rows (remote first, supported lists joined).
std::vector<DeviceSupport> mergeDeviceSupports(const std::vector<DeviceSupport>& remote,
                                               const std::vector<DeviceSupport>& fallback);

}  // namespace susurra
