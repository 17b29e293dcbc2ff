/*
 * Holds the two steps the writers share: forEachCue chooses the cues and writeTextFile stores the
 * finished text, turning any exception into a failed outcome.
 */
#include "Susurra/writers/SubtitleFile.hpp"

#include <filesystem>

#include "platform/core/Files.hpp"

namespace susurra::detail {

WriteOutcome writeTextFile(const std::string& outputDir, const std::string& fileName, std::string_view text) {
  try {
    // Made absolute first because the returned file URL needs an absolute path.
    const auto target = std::filesystem::absolute(std::filesystem::path(outputDir) / fileName);
    platform::files::replaceAtomically(target, platform::files::temporaryBeside(target), text, 0644);
    return WriteOutcome::success(fileUrlString(target.lexically_normal().string()));
  } catch (...) {
    return WriteOutcome::failure(std::current_exception());
  }
}

void forEachCue(const TranscriptionResult& result,
                const std::function<void(float start, float end, const std::string& text)>& cue) {
  for (const auto& segment : result.segments()) {
    // An empty word list is treated like a missing one, so the segment's text still gets a cue.
    if (segment.words && !segment.words->empty()) {
      for (const auto& word : *segment.words) cue(word.start, word.end, word.word);
    } else {
      cue(segment.start, segment.end, segment.text);
    }
  }
}

}  // namespace susurra::detail
