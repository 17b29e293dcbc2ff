// Where a Parakeet model set lives on disk, whether it is there and loads, and the fetch of
// its vocabulary file alone; AsrModels derives from it, so callers reach these through
// AsrModels too. Static members only; thread-safe.
#pragma once

#include <filesystem>
#include <stop_token>

#include "Rivulet/asr/parakeet/AsrModelVersion.hpp"
#include "Rivulet/asr/parakeet/AsrModelsHub.hpp"

namespace rivulet {

class AsrModelsStorage {
 public:
  // The set's folder for a directory URL: its parent plus the set's folder name (the
  // default location is its own set folder; any other last component is a sibling). Every
  // precision but float32 shares the version's folder.
  static std::filesystem::path setFolder(const std::filesystem::path& directory, AsrModelVersion version,
                                         ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8);
  // The package's models folder plus the set's folder name.
  static std::filesystem::path defaultCacheDirectory(
      AsrModelVersion version, ParakeetEncoderPrecision precision = ParakeetEncoderPrecision::int8);
  // Whether every required model and the vocabulary file exist in the set folder. Never
  // throws; opens nothing.
  static bool modelsExist(const std::filesystem::path& directory, AsrModelVersion version,
                          ParakeetEncoderPrecision precision);
  // The same for the version named in the path (tdtCtc110m, v2, v3, tdtJa tried in that
  // order, case-insensitively; v3 when none is named) with the int8 encoder.
  static bool modelsExist(const std::filesystem::path& directory);
  // Whether the set in the default location is present and every model loads on the CPU.
  static bool isModelValid(AsrModelVersion version, ParakeetEncoderPrecision precision);
  // Fetches the vocabulary file when the set folder lacks it and writes it atomically.
  static void ensureVocabularyDownloaded(AsrModelVersion version, ParakeetEncoderPrecision precision,
                                         const std::filesystem::path& targetDirectory, std::stop_token stop,
                                         AsrModelsHub& hub);
};

}  // namespace rivulet
