/*
 * Puts the WEBVTT header, which the format requires first, before the cues; a result without cues
 * still yields a file holding that header.
 */
#include "Susurra/writers/WriteVTT.hpp"

#include "Susurra/writers/SubtitleFile.hpp"

namespace susurra {

WriteOutcome WriteVTT::write(const TranscriptionResult& result, const std::string& name,
                             const WriterOptions* /*options*/) {
  std::string text = "WEBVTT\n\n";
  detail::forEachCue(result, [&](float start, float end, const std::string& words) {
    text += formatTiming(start, end, words);
  });
  return detail::writeTextFile(outputDir(), name + ".vtt", text);
}

}  // namespace susurra
