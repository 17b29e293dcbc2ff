// A package compiled for one load: the compiled folder lives in a folder of its own under
// the temporary directory, and both go when this object does, whether the load succeeded
// or threw.
#pragma once

#include <filesystem>

namespace platform {

class TemporaryCompiledModel {
 public:
  // Throws ModelError(compileFailed) as compileModel does; nothing is left behind then.
  explicit TemporaryCompiledModel(const std::filesystem::path& package);
  ~TemporaryCompiledModel();

  TemporaryCompiledModel(const TemporaryCompiledModel&) = delete;
  TemporaryCompiledModel& operator=(const TemporaryCompiledModel&) = delete;

  // The compiled folder "<package name>.mlmodelc".
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace platform
