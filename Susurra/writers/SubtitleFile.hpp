// Writing one text file of a result writer into its folder (the target path, the atomic
// replacement and the file URL handed back), and the cues of a subtitle file. Stateless;
// thread-safe.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "Susurra/writers/ResultWriting.hpp"

namespace susurra::detail {

// Writes `text` to outputDir/fileName atomically; the file URL, or the file system's error.
WriteOutcome writeTextFile(const std::string& outputDir, const std::string& fileName, std::string_view text);

// Calls `cue` with the start, end and text of each subtitle cue in order: one per word
// where a segment has words, else one per segment.
void forEachCue(const TranscriptionResult& result,
                const std::function<void(float start, float end, const std::string& text)>& cue);

}  // namespace susurra::detail
