// Where synthesis models and assets live: "rivulet" in the user's cache folder
// ($XDG_CACHE_HOME, else ~/.cache). Engines keep one folder per model repository under its
// "Models"; the grapheme-to-phoneme models read "Models/kokoro". Reads the environment on
// every call; thread-safe.
#pragma once

#include <filesystem>

namespace rivulet::TtsCacheDirectory {

// The cache root, created when nothing exists there yet. Throws TTSError(processingFailed)
// when it cannot be created.
std::filesystem::path ensure();

// ensure() / "Models" / "kokoro".
std::filesystem::path graphemeToPhonemeFolder();

}  // namespace rivulet::TtsCacheDirectory
