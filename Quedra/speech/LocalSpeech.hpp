// The one way the application turns a model id into a loaded engine, and asks whether a
// model is already on this computer. "parakeet-tdt-0.6b-v3" is the Parakeet recognizer;
// every other id names a Whisper variant. Stateless; thread-safe.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace quedra {

class TranscriptionEngine;

namespace LocalSpeech {

inline constexpr const char* kParakeetID = "parakeet-tdt-0.6b-v3";

// Makes sure the model's files are here and loads them. `progress` receives every status
// text in order and `onFraction` (optional) completion fractions, both from any thread.
// Blocks until the engine is ready; throws the first error of any step unchanged. A
// Whisper variant is loaded from the folder saved under "modelPath.<id>", or else
// converted from its public checkpoint into the Application Support folder "Quedra" first
// (and that folder saved).
std::shared_ptr<TranscriptionEngine> load(const std::string& model,
                                          std::function<void(const std::string&)> progress,
                                          std::function<void(double)> onFraction = {});

// True when loading the model would need no download. Never throws.
bool isCached(const std::string& model);

}  // namespace LocalSpeech
}  // namespace quedra
