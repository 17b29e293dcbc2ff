// The Parakeet recognizer as a loaded engine. Thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quedra {

class TranscriptionEngine;

namespace ParakeetEngine {

// Makes sure the Parakeet v3 files are in the speech package's models folder, loads them
// and returns the engine. Blocks; throws the speech package's errors.
std::shared_ptr<TranscriptionEngine> load(const std::function<void(const std::string&)>& progress,
                                          const std::function<void(double)>& onFraction);

// Whether every Parakeet v3 model file is in the models folder.
bool isCached();

}  // namespace ParakeetEngine
}  // namespace quedra
