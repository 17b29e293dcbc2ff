#include "Susurra/writers/WriteVTT.hpp"

#include "Susurra/writers/SubtitleFile.hpp"

namespace susurra {

WriteOutcome WriteVTT::write(const TranscriptionResult& result, const std::string& name,
                             const WriterOptions* /*options*/) {
  std::string text = "WEBVTT\n\n";
  auto cue = [&](float start, float end, const std::string& words) {
    text += formatSubtitleTime(start, false, ".") + " --> " + formatSubtitleTime(end, false, ".") + "\n" +
            words + "\n\n";
  };
  for (const auto& segment : result.segments()) {
    if (segment.words && !segment.words->empty()) {
      for (const auto& word : *segment.words) cue(word.start, word.end, word.word);
    } else {
      cue(segment.start, segment.end, segment.text);
    }
  }
  return detail::writeTextFile(outputDir(), name + ".vtt", text);
}

}  // namespace susurra
