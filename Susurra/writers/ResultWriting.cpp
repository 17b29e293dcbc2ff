/*
 * Builds the time texts, cues and file URLs that the writers put together. Both cue formatters
 * call the virtual formatTime, so a writer that overrides it changes its cues too; the default
 * forwards to formatSubtitleTime.
 */
#include "Susurra/writers/ResultWriting.hpp"

#include <cmath>
#include <cstdio>

namespace susurra {

// Takes the parts by division and remainder: 3661.5 gives 1 hour, 61.5 s left for 1 minute, then 1
// second and 500 milliseconds, so "01:01:01.500" with "." as marker.
std::string formatSubtitleTime(float seconds, bool alwaysIncludeHours, const std::string& decimalMarker) {
  const int hours = static_cast<int>(seconds / 3600.0f);
  const int minutes = static_cast<int>(std::fmod(seconds, 3600.0f) / 60.0f);
  const int secs = static_cast<int>(std::fmod(seconds, 60.0f));
  // Truncating keeps this at 999 or less, so nothing has to carry into the seconds.
  const int milliseconds = static_cast<int>((seconds - std::floor(seconds)) * 1000.0f);
  // The marker goes into the pattern itself, as a literal; a '%' in it must stay literal.
  std::string marker;
  for (char c : decimalMarker) marker += c == '%' ? std::string("%%") : std::string(1, c);
  char buffer[128];
  if (alwaysIncludeHours || hours > 0) {
    const std::string pattern = "%02d:%02d:%02d" + marker + "%03d";
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), hours, minutes, secs, milliseconds);
  } else {
    const std::string pattern = "%02d:%02d" + marker + "%03d";
    std::snprintf(buffer, sizeof buffer, pattern.c_str(), minutes, secs, milliseconds);
  }
  return buffer;
}

std::string ResultWriting::formatTime(float seconds, bool alwaysIncludeHours,
                                      const std::string& decimalMarker) const {
  return formatSubtitleTime(seconds, alwaysIncludeHours, decimalMarker);
}

// The closing blank line separates cues, so a file body is made by plain appending.
std::string ResultWriting::formatSegment(int index, float start, float end, const std::string& text) const {
  return std::to_string(index) + "\n" + formatTime(start, true, ",") + " --> " + formatTime(end, true, ",") +
         "\n" + text + "\n\n";
}

std::string ResultWriting::formatTiming(float start, float end, const std::string& text) const {
  return formatTime(start, false, ".") + " --> " + formatTime(end, false, ".") + "\n" + text + "\n\n";
}

std::string fileUrlString(const std::string& absolutePath) {
  static const char* hex = "0123456789ABCDEF";
  std::string url = "file://";
  // Works byte by byte, so a space becomes %20 and a UTF-8 "é" becomes %C3%A9. The bytes must be
  // unsigned, or the shift below could give a negative index into hex.
  for (unsigned char c : absolutePath) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
    if (plain) {
      url += static_cast<char>(c);
    } else {
      url += '%';
      url += hex[c >> 4];
      url += hex[c & 0xF];
    }
  }
  return url;
}

}  // namespace susurra
