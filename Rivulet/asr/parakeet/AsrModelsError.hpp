// The errors of a Parakeet model set, with their fixed English messages. Immutable.
#pragma once

#include <filesystem>
#include <string>

#include "Rivulet/core/Error.hpp"

namespace rivulet {

class AsrModelsError : public rivulet::Error {
 public:
  enum class Kind { modelNotFound, downloadFailed, loadingFailed, modelCompilationFailed };

  // "ASR model '<name>' not found at: <path>"
  static AsrModelsError modelNotFound(const std::string& fileName, const std::filesystem::path& location);
  // "Failed to download ASR models: <message>"
  static AsrModelsError downloadFailed(const std::string& message);
  // "Failed to load ASR models: <message>"
  static AsrModelsError loadingFailed(const std::string& message);
  // "Failed to compile ASR models: <message>. Try deleting the models and re-downloading."
  static AsrModelsError modelCompilationFailed(const std::string& message);

  Kind kind() const noexcept { return kind_; }
  std::string errorDescription() const { return what(); }

 private:
  AsrModelsError(Kind kind, const std::string& description) : rivulet::Error(description), kind_(kind) {}
  Kind kind_;
};

}  // namespace rivulet
