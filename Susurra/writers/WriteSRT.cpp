#include "Susurra/writers/WriteSRT.hpp"

#include "Susurra/writers/SubtitleFile.hpp"

namespace susurra {

WriteOutcome WriteSRT::write(const TranscriptionResult& result, const std::string& name,
                             const WriterOptions* /*options*/) {
  std::string text;
  int index = 1;
  auto cue = [&](float start, float end, const std::string& words) {
    text += std::to_string(index++) + "\n" + formatSubtitleTime(start, true, ",") + " --> " +
            formatSubtitleTime(end, true, ",") + "\n" + words + "\n\n";
  };
  for (const auto& segment : result.segments()) {
    if (segment.words && !segment.words->empty()) {
      for (const auto& word : *segment.words) cue(word.start, word.end, word.word);
    } else {
      cue(segment.start, segment.end, segment.text);
    }
  }
  return detail::writeTextFile(outputDir(), name + ".srt", text);
}

}  // namespace susurra
