// Finding and loading a Whisper set. A set lies in the folder saved under
// "modelPath.<id>", or where the model converter puts it inside the data folder
// "$XDG_DATA_HOME/Quedra"; a missing set is converted from its public checkpoint. Thread-safe.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace quedra {

class WhisperEngine;

namespace WhisperLoader {

// The folder of `model`'s set on disk: the one saved for the model, or else a converted
// one; nullopt when neither holds every model file (such a folder would never load).
// Never throws.
std::optional<std::filesystem::path> folderOnDisk(const std::string& model);

// Loads the set found on disk, or else converts it from its public checkpoint first
// (reporting the download and the conversion with their fractions, see LoadProgress), and
// says "Loading model…". Saves the set's folder under
// "modelPath.<id>". `onFraction` may be empty. Blocks; throws the first error of any step
// unchanged, saving nothing when the conversion fails.
std::shared_ptr<WhisperEngine> load(const std::string& model,
                                    const std::function<void(const std::string&)>& progress,
                                    const std::function<void(double)>& onFraction);

}  // namespace WhisperLoader
}  // namespace quedra
