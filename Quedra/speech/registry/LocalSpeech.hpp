// The one way the application turns a model id into a loaded engine, and asks whether a
// model is already on this computer: both go to the model's family (ModelFamilies).
// Stateless; thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quedra {

class TranscriptionEngine;

namespace LocalSpeech {

// Makes sure the model's files are here and loads them. `progress` receives every status
// text in order and `onFraction` (optional) completion fractions, both from any thread.
// Blocks until the engine is ready; throws the first error of any step unchanged.
std::shared_ptr<TranscriptionEngine> load(const std::string& model,
                                          std::function<void(const std::string&)> progress,
                                          std::function<void(double)> onFraction = {});

// Makes the model's files again over the present ones (see ModelFamily::convertAgain).
void convertAgain(const std::string& model, std::function<void(const std::string&)> progress,
                  std::function<void(double)> onFraction = {});

// True when loading the model would need no download. Never throws.
bool isCached(const std::string& model);

}  // namespace LocalSpeech
}  // namespace quedra
