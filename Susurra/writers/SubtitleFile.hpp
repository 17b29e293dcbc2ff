// Writing one text file of a result writer into its folder: the target path, the atomic
// replacement and the file URL handed back. Stateless; thread-safe.
#pragma once

#include <string>
#include <string_view>

#include "Susurra/writers/ResultWriting.hpp"

namespace susurra::detail {

// Writes `text` to outputDir/fileName atomically; the file URL, or the file system's error.
WriteOutcome writeTextFile(const std::string& outputDir, const std::string& fileName, std::string_view text);

}  // namespace susurra::detail
