// Downloading and loading a Parakeet model set, one hub step per model. AsrModels forwards
// its download and load calls here; their contracts are documented there. Static members
// only; thread-safe.
#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

#include "Rivulet/asr/parakeet/AsrModelVersion.hpp"
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"
#include "platform/ml/ModelConfiguration.hpp"

namespace rivulet {

struct AsrModels;

class AsrModelsLoader {
 public:
  // Makes the set present in `directory` (default: the version's default location) and
  // returns that URL.
  static std::filesystem::path download(const std::optional<std::filesystem::path>& directory, bool force,
                                        AsrModelVersion version, ParakeetEncoderPrecision precision,
                                        const ProgressHandler& progress, std::stop_token stop,
                                        AsrModelsHub& hub);
  // Loads the set of `directory`, then its vocabulary.
  static AsrModels load(const std::filesystem::path& directory,
                        const std::optional<platform::ModelConfiguration>& configuration,
                        AsrModelVersion version, ParakeetEncoderPrecision precision,
                        const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                        const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub);
  // load() from the version's default location with the int8 encoder.
  static AsrModels loadFromCache(const std::optional<platform::ModelConfiguration>& configuration,
                                 AsrModelVersion version,
                                 const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                                 const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub);
  // load() of v3 with the int8 encoder from `directory` or the v3 default location.
  static AsrModels loadWithAutoRecovery(const std::optional<std::filesystem::path>& directory,
                                        const std::optional<platform::ModelConfiguration>& configuration,
                                        const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                                        const ProgressHandler& progress, std::stop_token stop,
                                        AsrModelsHub& hub);
  // download() without force, then load() of the folder it returned.
  static AsrModels downloadAndLoad(const std::optional<std::filesystem::path>& directory,
                                   const std::optional<platform::ModelConfiguration>& configuration,
                                   AsrModelVersion version, ParakeetEncoderPrecision precision,
                                   const std::optional<platform::ComputeUnits>& encoderComputeUnits,
                                   const ProgressHandler& progress, std::stop_token stop, AsrModelsHub& hub);
};

}  // namespace rivulet
