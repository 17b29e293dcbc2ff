// Where the application's model converter is: installed beside the executable, or the source
// tree's script for a development build running from its build tree. The speech packages run
// it through platform::ConverterProcess, which this points at it. Static members only;
// thread-safe.
#pragma once

#include <filesystem>

namespace quedra {

class ModelConverter {
 public:
  // The converter the executable at `executable` runs: the source tree's script when it is
  // the build tree's executable, else <prefix>/libexec/quedra/convert-model beside an
  // installed <prefix>/bin/quedra (returned even when missing, so a failure names it).
  static std::filesystem::path locate(const std::filesystem::path& executable);

  // Makes the running executable's converter the one the speech packages run
  // ($QUEDRA_CONVERTER still overrides it).
  static void useForThisExecutable();

  // Removes what killed conversions left in the folders the converter writes sets into (the
  // Parakeet models folder and the Whisper repository's folder in the data folder): staging
  // folders and scratch files whose converter process is gone. Never throws.
  static void removeStaleStaging();
};

}  // namespace quedra
