// Loading the Parakeet recognizer ParakeetConfiguration names from the speech package's
// models folder. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace rivulet {
class AsrModelsHub;
}

namespace quedra {

class ParakeetEngine;

namespace ParakeetLoader {

// Asks the speech package to make the model files present (it downloads only what is
// missing), loads them into a new recognizer and returns the engine. Status texts go to
// `progress` and fractions to `onFraction` (optional), from the package's threads.
// `hub` is where the package gets its models (tests script one; null: the package's
// model hub). Blocks; throws the package's errors unchanged.
std::shared_ptr<ParakeetEngine> load(const std::function<void(const std::string&)>& progress,
                                     const std::function<void(double)>& onFraction,
                                     rivulet::AsrModelsHub* hub = nullptr);

// Converts the set again from its public checkpoint over the present one, which stays
// loadable if that fails. Throws the package's errors, and its download error when no
// checkpoint can be had (offline, or none published).
void convertAgain(const std::function<void(const std::string&)>& progress,
                  const std::function<void(double)>& onFraction, rivulet::AsrModelsHub* hub = nullptr);

// Whether every model file and the vocabulary are in the models folder. Never throws.
bool isCached();

}  // namespace ParakeetLoader
}  // namespace quedra
