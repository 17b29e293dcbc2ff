// Which Whisper model variants suit this machine, and bringing a variant's model folder from
// the model repository onto the disk. Every call builds its own hub client and keeps nothing
// between calls; thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "Susurra/models/ModelSupport.hpp"
#include "Tallow/hub/SnapshotProgress.hpp"
#include "platform/contract/ConverterContract.hpp"

namespace susurra::ModelCatalog {

// The converter puts its Whisper sets where the hub client keeps this repository.
inline constexpr const char* kDefaultModelRepo = platform::contract::whisper::repository.data();

// Where the hub is reached and with what; empty parts take the hub client's defaults.
struct HubAccess {
  std::string repo = kDefaultModelRepo;
  std::optional<std::filesystem::path> downloadBase;
  std::optional<std::string> token;
  std::string remoteConfigName = "config.json";
  std::string endpoint = "https://huggingface.co";
};

// The machine identifier the support tables are matched against.
const std::string& deviceName();

// The built-in table's support for this machine. Never throws.
ModelSupport recommendedModels();

// The repository's support table; the built-in one when the table is missing, cannot be
// fetched or cannot be read (logged). Never throws.
ModelSupportConfig fetchModelSupportConfig(const HubAccess& hub);
ModelSupport recommendedRemoteModels(const HubAccess& hub);

// The supported names of this machine that match any glob, each once, in model-list order.
std::vector<std::string> fetchAvailableModels(const HubAccess& hub, const std::vector<std::string>& globs);

using DownloadProgressCallback = std::function<void(const tallow::SnapshotProgress&)>;

// Downloads the one repository folder whose name ends with `variant` (an "openai" folder when
// several do) and returns its local path. Throws WhisperError(modelsUnavailable) when no single
// folder matches, the hub client's errors unchanged, and platform::CancellationError.
std::filesystem::path download(const std::string& variant, const HubAccess& hub,
                               bool useBackgroundSession = false,
                               const DownloadProgressCallback& progressCallback = {},
                               std::stop_token stop = {});

}  // namespace susurra::ModelCatalog
