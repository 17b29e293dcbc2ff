/*
 * Collects the cues into one string, numbered from 1 without restarting at each segment, and saves
 * it with the .srt extension.
 */
#include "Susurra/writers/WriteSRT.hpp"

#include "Susurra/writers/SubtitleFile.hpp"

namespace susurra {

WriteOutcome WriteSRT::write(const TranscriptionResult& result, const std::string& name,
                             const WriterOptions* /*options*/) {
  std::string text;
  int index = 1;
  detail::forEachCue(result, [&](float start, float end, const std::string& words) {
    text += formatSegment(index++, start, end, words);
  });
  return detail::writeTextFile(outputDir(), name + ".srt", text);
}

}  // namespace susurra
